// What a client sends, applied to a host that has objects the client sees and owns.
#include "replication_Harness.h"

using namespace eng;

// Each run builds a fresh host, connects scripted client 1, spawns two objects, then steps the
// runtime over the input queued as that client's payloads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (Log::SetEcho(false), true);
  (void)quiet;
  Runtime rt;
  fuzz::RegisterTemplates(rt);
  auto& net = rt.AddSubsystem<NetworkManager>(rt);
  auto transport = std::make_unique<fuzz::ScriptTransport>();
  // Taken before the move below empties the unique_ptr.
  fuzz::ScriptTransport* script = transport.get();
  net.SetTransport(std::move(transport));
  net.MaxBadMessages = 1000000;
  if (!net.StartHost()) return 0;
  script->Connect(1);
  rt.Step(0.02f);
  {
    Runtime::Scope scope(rt);
    // One object per owner, so owner-only fields and calls meet client 1 both as owner and as
    // non-owner.
    for (ClientId owner : {ClientId{1}, kServerClientId}) {
      GameObject* go = rt.Instantiate("Thing");
      go->GetComponent<NetworkObject>()->SpawnWithOwnership(owner);
    }
  }
  // SplitInput stops at 64 payloads, which bounds each run.
  for (auto& payload : fuzz::SplitInput(data, size)) script->Deliver(1, std::move(payload));
  rt.Step(0.02f);
  rt.Step(0.02f);
  return 0;
}
