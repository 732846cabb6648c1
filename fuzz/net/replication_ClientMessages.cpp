// What a server sends (spawns, despawns, parents, fields, calls), applied to a client.
#include "engine/net/replication/Protocol.h"
#include "replication_Harness.h"

using namespace eng;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = (Log::SetEcho(false), true);
  (void)quiet;
  Runtime rt;
  fuzz::RegisterTemplates(rt);
  auto& net = rt.AddSubsystem<NetworkManager>(rt);
  auto transport = std::make_unique<fuzz::ScriptTransport>();
  fuzz::ScriptTransport* script = transport.get();
  net.SetTransport(std::move(transport));
  net.MaxBadMessages = 1000000;
  if (!net.StartClient()) return 0;
  // A valid welcome first, so the rest reaches the decoders behind it.
  ByteWriter w;
  w.WriteU8(replication::kBatchEndOfTick);
  ByteWriter welcome;
  welcome.WriteU8(static_cast<std::uint8_t>(replication::Msg::Welcome));
  welcome.WriteU16(replication::kProtocolVersion);
  welcome.WritePackedU64(3);
  welcome.WritePackedU64(30);
  w.WriteByteString(welcome.Data());
  script->Deliver(kServerClientId, w.Take());
  for (auto& payload : fuzz::SplitInput(data, size)) script->Deliver(kServerClientId, std::move(payload));
  rt.Step(0.02f);
  rt.Step(0.02f);
  return 0;
}
