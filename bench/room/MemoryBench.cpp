// Heap per character on a headless host: the host of an offline room in the city (no
// window, no bots) spawns 100 more characters of the player's template as network objects it
// owns, lets them stand and walk a second, and the heap in use is compared with before.
//   Memory/CharacterOnHeadlessHost   counters: bytes_per_character (malloc's bytes in use,
//                                    small and mapped blocks), and the same for the
//                                    process's resident set (rss_bytes_per_character).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/RoomTransports.h"

namespace {

// BENCH_MEMORY_CHARACTERS sets the count, and BENCH_MEMORY_EXIT=1 ends the process while they
// are alive: two runs under heaptrack (100 and 0 characters), compared with
// `heaptrack_print -f a.zst -d b.zst`, list what a character holds by where it was allocated.
int CharacterCount() {
  const char* n = std::getenv("BENCH_MEMORY_CHARACTERS");
  return n ? std::max(0, std::atoi(n)) : 100;
}

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

class MemoryLocalRoom final : public game::RoomTransports {
 public:
  explicit MemoryLocalRoom(eng::MemoryNetwork& network) : network_(network) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string&, std::uint16_t) override {
    return std::make_unique<eng::MemoryTransport>(network_);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData&, bool) override { return nullptr; }

 private:
  eng::MemoryNetwork& network_;
};

void BM_CharacterMemory(benchmark::State& state) {
  eng::Log::SetEcho(false);
  for (auto _ : state) {
    eng::MemoryNetwork network;
    game::GameRuntimeOptions o;
    o.Name = "host";
    o.InMemorySettings = true;
    o.OnlineServices = false;
    o.World.Render = false;
    o.World.NavMesh = false;
    o.World.PlayerScreens = false;
    o.Transports = std::make_shared<MemoryLocalRoom>(network);
    game::GameRuntime host = game::MakeGameRuntime(o);
    eng::Runtime& rt = *host.Runtime;
    {
      eng::Runtime::Scope scope(rt);
      game::StartScriptedPlay(rt, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
    }
    host.Boot();
    for (int f = 0; f < 2000; ++f) {
      host.Step(1.0f / 60);
      eng::Runtime::Scope scope(rt);
      if (host.Network->IsHost() && game::Player::Owner()) break;
    }
    for (int f = 0; f < 60; ++f) host.Step(1.0f / 60);
    malloc_trim(0);
    const std::size_t heap0 = HeapInUse(), rss0 = ResidentBytes();
    const int characters = CharacterCount();
    std::vector<eng::Ref<game::EntityController>> spawned;
    {
      eng::Runtime::Scope scope(rt);
      const std::string name = game::CharacterTemplateNames().front();
      for (int i = 0; i < characters; ++i) {
        eng::GameObject* go = rt.Instantiate(name, {static_cast<float>(i % 10) * 3, 0.1f, static_cast<float>(i / 10) * 3});
        go->GetComponent<eng::NetworkObject>()->Spawn();
        spawned.emplace_back(go->GetComponent<game::EntityController>());
      }
    }
    for (int f = 0; f < 60; ++f) {
      for (auto& e : spawned)
        if (game::EntityController* c = e.Get(); c && c->human) c->human->input->walkDirection = {0, 0.5f};
      host.Step(1.0f / 60);
    }
    malloc_trim(0);
    const double heap1 = static_cast<double>(HeapInUse()), rss1 = static_cast<double>(ResidentBytes());
    state.counters["bytes_per_character"] = (heap1 - static_cast<double>(heap0)) / std::max(1, characters);
    state.counters["rss_bytes_per_character"] = (rss1 - static_cast<double>(rss0)) / std::max(1, characters);
    std::size_t alive = 0;
    for (auto& e : spawned) alive += e.Get() ? 1 : 0;
    state.counters["characters"] = static_cast<double>(alive);
    state.counters["ragdoll_bodies_parked"] = static_cast<double>(host.Physics->ParkedBodyCount());
    if (std::getenv("BENCH_MEMORY_EXIT")) _exit(0);
  }
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_CharacterMemory)->Name("Memory/CharacterOnHeadlessHost")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
