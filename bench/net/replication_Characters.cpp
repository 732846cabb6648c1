// Host cost of a full room: 64 clients, 64 moving characters, each with a 16-byte transform
// record written once per network tick at 30 Hz.
//   ClientOwned: each client owns and moves its character; the host forwards every record
//                to the 63 other clients (the game's position sync).
//   HostOwned:   the host moves all 64; every client receives 64 records per tick.
//   ...DeltaCoded: the same with the record coded against the last change sent (the game's
//                pose syncs opt in): lossless, a fraction of the bytes for a walking crowd.
// Reported per tick of the host: CPU time of the host's frame (receive, apply, fan out,
// batch, send; clients are stepped outside the timed part), and per client per second the
// replication bytes and the wire bytes (with the transport's headers and acks), with the
// ratio of each to the raw bound 16 B x records received per tick x 30.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/transport/MemoryTransport.h"

namespace {

using namespace eng;

struct TransformSync {
  Vec3 position;
  float rotation = 0;
  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
  }
  bool operator==(const TransformSync&) const = default;
};

class Mover : public NetworkBehaviour {
 public:
  NetworkVariable<TransformSync> NV_Transform{this, {}, NetworkReadPermission::Everyone,
                                              NetworkWritePermission::Owner};
};
// The same record coded against the last change sent (what the game's pose syncs use).
class DeltaMover : public Mover {
 public:
  DeltaMover() { NV_Transform.SetDeltaCoded(true); }
};

constexpr int kClients = 64;
constexpr int kTickRate = 30;

struct Room {
  MemoryNetwork network;
  std::vector<std::unique_ptr<Runtime>> peers;  // 0 = host
  std::vector<NetworkManager*> nets;
  std::vector<Ref<Mover>> movers;  // per character, on its writer's runtime
  std::vector<int> writer;         // which runtime writes character i

  bool delta = false;

  Runtime& Add(const char* name) {
    Runtime::Options o;
    o.name = name;
    peers.push_back(std::make_unique<Runtime>(o));
    Runtime& rt = *peers.back();
    if (delta)
      RegisterNetworkTemplate(rt.Templates(), "Character", [](GameObject& g) { g.AddComponent<DeltaMover>(); });
    else
      RegisterNetworkTemplate(rt.Templates(), "Character", [](GameObject& g) { g.AddComponent<Mover>(); });
    auto& net = rt.AddSubsystem<NetworkManager>(rt);
    MemoryTransportConfig cfg;
    cfg.transport.maxClients = kClients;
    net.SetTransport(std::make_unique<MemoryTransport>(network, cfg));
    net.SetTickRate(kTickRate);
    nets.push_back(&net);
    return rt;
  }
  void StepAll() {
    for (auto& p : peers) p->Step(1.0f / kTickRate);
  }
  bool Build(bool clientOwned) {
    Add("host");
    if (!nets[0]->StartHost()) return false;
    for (int i = 0; i < kClients; ++i) {
      Add("client");
      if (!nets.back()->StartClient()) return false;
    }
    for (int f = 0; f < 600 && nets[0]->ConnectedClientIds().size() < kClients + 1; ++f) StepAll();
    if (nets[0]->ConnectedClientIds().size() != kClients + 1) return false;
    std::vector<std::uint64_t> ids;
    {
      Runtime::Scope s(*peers[0]);
      for (int i = 0; i < kClients; ++i) {
        GameObject* go = peers[0]->Instantiate("Character", {float(i), 0, 0});
        auto* no = go->GetComponent<NetworkObject>();
        no->SpawnAsPlayerObject(clientOwned ? ClientId(i + 1) : kServerClientId);
        ids.push_back(no->NetworkObjectId());
      }
    }
    for (int f = 0; f < 60; ++f) StepAll();
    for (int i = 0; i < kClients; ++i) {
      const int w = clientOwned ? i + 1 : 0;
      NetworkObject* o = nets[static_cast<std::size_t>(w)]->GetSpawnedObject(ids[static_cast<std::size_t>(i)]);
      if (!o) return false;
      movers.emplace_back(o->GetComponent<Mover>());
      writer.push_back(w);
    }
    return true;
  }
  void Move(int tick) {
    for (int i = 0; i < kClients; ++i) {
      Runtime::Scope s(*peers[static_cast<std::size_t>(writer[static_cast<std::size_t>(i)])]);
      const float a = 0.05f * static_cast<float>(tick) + static_cast<float>(i);
      movers[static_cast<std::size_t>(i)]->NV_Transform =
          TransformSync{{10 * std::cos(a), 0, 10 * std::sin(a)}, std::fmod(a * 57.3f, 360.0f)};
    }
  }
};

void Run(benchmark::State& state, bool clientOwned, bool delta = false) {
  Log::SetEcho(false);
  Room room;
  room.delta = delta;
  if (!room.Build(clientOwned)) {
    state.SkipWithError("room did not come up");
    return;
  }
  NetworkManager& host = *room.nets[0];
  std::uint64_t msgBytes0 = 0;
  for (int c = 1; c <= kClients; ++c) msgBytes0 += host.BytesSentTo(static_cast<ClientId>(c));
  const std::uint64_t wire0 = host.GetTransport()->GetStats().bytesSent;
  int tick = 0;
  double hostSeconds = 0;
  for (auto _ : state) {
    room.Move(tick++);
    // Clients first (their writes go out), then the timed host frame, then clients receive.
    for (std::size_t p = 1; p < room.peers.size(); ++p) room.peers[p]->Step(1.0f / kTickRate);
    const auto t0 = std::chrono::steady_clock::now();
    room.peers[0]->Step(1.0f / kTickRate);
    const auto t1 = std::chrono::steady_clock::now();
    const double dt = std::chrono::duration<double>(t1 - t0).count();
    hostSeconds += dt;
    state.SetIterationTime(dt);
  }
  std::uint64_t msgBytes = 0;
  for (int c = 1; c <= kClients; ++c) msgBytes += host.BytesSentTo(static_cast<ClientId>(c));
  msgBytes -= msgBytes0;
  const double wire = static_cast<double>(host.GetTransport()->GetStats().bytesSent - wire0);
  const double seconds = static_cast<double>(tick) / kTickRate;
  const int visible = clientOwned ? kClients - 1 : kClients;  // records each client receives per tick
  const double bound = 16.0 * visible * kTickRate;
  const double perClient = static_cast<double>(msgBytes) / kClients / seconds;
  const double wirePerClient = wire / kClients / seconds;
  state.counters["host_us_per_tick"] = hostSeconds / tick * 1e6;
  state.counters["msg_B_per_client_s"] = perClient;
  state.counters["wire_B_per_client_s"] = wirePerClient;
  state.counters["raw_bound_B_s"] = bound;
  state.counters["ratio_msg"] = perClient / bound;
  state.counters["ratio_wire"] = wirePerClient / bound;
}

void BM_Replication64ClientOwned(benchmark::State& s) { Run(s, true); }
void BM_Replication64HostOwned(benchmark::State& s) { Run(s, false); }
void BM_Replication64ClientOwnedDeltaCoded(benchmark::State& s) { Run(s, true, true); }
void BM_Replication64HostOwnedDeltaCoded(benchmark::State& s) { Run(s, false, true); }

BENCHMARK(BM_Replication64ClientOwned)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_Replication64HostOwned)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_Replication64ClientOwnedDeltaCoded)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_Replication64HostOwnedDeltaCoded)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
