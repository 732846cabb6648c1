// The host's visibility culling with 64 clients whose characters stand scattered over the
// 1 km² city and 5,000 top-level culling units spread over it (each client sees the ~2 % of
// them within 75 m). One pass in the steady state, as every network tick runs it:
//   CullingPass/0   the scan of every client and unit pair (64 x 5,000 distance tests);
//   CullingPass/1   the tick's pass: per unit only the clients in the neighbouring grid
//                   cells, those that see it now and its proprietor.
//   CullingPass/2   for scale: a plain scan of every pair over flat arrays of the same
//                   positions and visibilities (what the pass must not be slower than),
//                   counting the pairs whose visibility would change.
//   CullingPass/3   the tick's pass when every client has just arrived (each unit hidden
//                   from every client first, outside the timing): ~5,400 shows in one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/PositionSync.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/SpawnManager/SpawnManager.h"

namespace {

constexpr int kClients = 64;
constexpr int kUnits = 5000;
constexpr float kHalfCity = 500;

struct Peer {
  std::unique_ptr<eng::Runtime> rt;
  eng::NetworkManager* net = nullptr;
  game::SpawnManager* sm = nullptr;
};

Peer MakePeer(eng::MemoryNetwork& network, const std::string& name) {
  Peer p;
  p.rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{name, 3, 0.02f});
  eng::Runtime& rt = *p.rt;
  eng::Runtime::Scope scope(rt);
  eng::RegisterNetworkTemplate(rt.Templates(), "CullPlayer", [](eng::GameObject& root) {
    root.AddComponent<game::EntityController>();
    root.AddComponent<game::PositionSync>();
    root.AddComponent<game::NetworkObjectManager>();
    root.AddComponent<game::Player>();
  });
  eng::RegisterNetworkTemplate(rt.Templates(), "CullUnit",
                               [](eng::GameObject& root) { root.AddComponent<game::NetworkObjectManager>(); });
  game::RegisterSpawnManagerTemplate(rt);
  p.net = &rt.AddSubsystem<eng::NetworkManager>(rt);
  p.net->SetTransport(std::make_unique<eng::MemoryTransport>(network));
  p.sm = rt.Instantiate("SpawnManager")->GetComponent<game::SpawnManager>();
  p.sm->players = {"CullPlayer"};
  return p;
}

struct Room {
  eng::MemoryNetwork network;
  std::vector<Peer> peers;  // 0: the host
  void Step(int frames) {
    for (int f = 0; f < frames; ++f)
      for (Peer& p : peers) p.rt->Step(1.0f / 30);
  }
};

std::unique_ptr<Room> BuildRoom() {
  auto room = std::make_unique<Room>();
  for (int i = 0; i <= kClients; ++i) room->peers.push_back(MakePeer(room->network, i ? "c" + std::to_string(i) : "host"));
  room->peers[0].net->StartHost();
  for (int i = 1; i <= kClients; ++i) room->peers[static_cast<std::size_t>(i)].net->StartClient();
  room->Step(30);
  std::mt19937 rng(75);
  std::uniform_real_distribution<float> coord(-kHalfCity, kHalfCity);
  // Each client's character somewhere in the city (its owner moves it; the pose travels).
  for (int i = 1; i <= kClients; ++i) {
    Peer& c = room->peers[static_cast<std::size_t>(i)];
    eng::Runtime::Scope scope(*c.rt);
    if (eng::NetworkObject* mine = c.net->LocalPlayerObject())
      mine->GetTransform().SetPosition({coord(rng), 0, coord(rng)});
  }
  room->Step(10);
  Peer& host = room->peers[0];
  {
    eng::Runtime::Scope scope(*host.rt);
    for (int i = 0; i < kUnits; ++i) {
      eng::GameObject* go = host.rt->Instantiate("CullUnit", {coord(rng), 0, coord(rng)});
      auto* no = go->GetComponent<eng::NetworkObject>();
      no->SpawnWithObservers = false;  // the culling shows each client what is near it
      no->Spawn();
    }
  }
  room->Step(20);
  return room;
}

void BM_CullingPass(benchmark::State& state) {
  eng::Log::SetEcho(false);
  static std::unique_ptr<Room> room = BuildRoom();
  Peer& host = room->peers[0];
  eng::Runtime::Scope scope(*host.rt);
  const int kind = static_cast<int>(state.range(0));
  if (kind == 2) {
    // The same room as flat arrays: unit and client positions, and who sees what.
    std::vector<float> ux, uz, cx, cz;
    std::vector<eng::ClientId> clients;
    for (std::size_t i = 1; i < room->peers.size(); ++i) {
      eng::NetworkObject* mine = room->peers[i].net->LocalPlayerObject();
      if (!mine) continue;
      const eng::Vec3 p = mine->GetTransform().Position();
      cx.push_back(p.x);
      cz.push_back(p.z);
      clients.push_back(room->peers[i].net->LocalClientId());
    }
    std::vector<const eng::NetworkObject*> objects;
    for (const auto& ref : host.sm->NetworkObjectManagers)
      if (auto* m = ref.Get()) {
        const eng::Vec3 p = m->GetTransform().Position();
        ux.push_back(p.x);
        uz.push_back(p.z);
        objects.push_back(m->GetNetworkObject());
      }
    // Client by client over the units (contiguous: the loop vectorises).
    std::vector<std::uint8_t> seen;
    for (eng::ClientId c : clients)
      for (const eng::NetworkObject* o : objects) seen.push_back(o->IsNetworkVisibleTo(c) ? 1 : 0);
    const float limit2 = host.sm->MaxNetworkObjectDistance * host.sm->MaxNetworkObjectDistance;
    const std::size_t nu = ux.size();
    std::size_t changes = 0;
    for (auto _ : state) {
      changes = 0;
      for (std::size_t c = 0; c < cx.size(); ++c) {
        const float px = cx[c], pz = cz[c];
        const std::uint8_t* row = seen.data() + c * nu;
        std::uint32_t n = 0;
        for (std::size_t u = 0; u < nu; ++u) {
          const float dx = ux[u] - px, dz = uz[u] - pz;
          n += static_cast<std::uint32_t>((dx * dx + dz * dz <= limit2) != (row[u] != 0));
        }
        changes += n;
      }
      benchmark::DoNotOptimize(changes);
    }
    state.counters["changes"] = static_cast<double>(changes);
  }
  if (kind == 3)
    for (auto _ : state) {
      state.PauseTiming();
      for (const auto& ref : host.sm->NetworkObjectManagers)
        if (auto* m = ref.Get()) {
          eng::NetworkObject* no = m->GetNetworkObject();
          const std::vector<eng::ClientId> seen = no->Observers();
          for (eng::ClientId c : seen)
            if (c != no->OwnerClientId() && c != eng::kServerClientId) no->NetworkHide(c);
        }
      state.ResumeTiming();
      host.sm->CullNetworkObjects();
    }
  if (kind == 0 || kind == 1)
    for (auto _ : state) {
      if (kind == 1)
        host.sm->CullNetworkObjects();
      else
        host.sm->CullNetworkObjectsByScan();
    }
  std::size_t seen = 0;
  for (const auto& ref : host.sm->NetworkObjectManagers)
    if (auto* m = ref.Get()) seen += m->GetNetworkObject()->Observers().size();
  state.counters["units"] = static_cast<double>(host.sm->NetworkObjectManagers.size());
  state.counters["seenPerClient"] = static_cast<double>(seen) / kClients;
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_CullingPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullingPass)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
