// The playable game as the programs run it.
//   LaunchToWalking/navmesh:0|1|2  from a new peer to its character standing in an offline
//       room, headless, through the boot, the consent answer and the menu's clicks (frames
//       of 1/60 s stepped as fast as they go): 0 without the navigation mesh, 1 building it
//       at every launch, 2 loading it from the device's cache file (made once before the
//       timed launches, as the first launch on a device does). The first iteration also
//       loads the content and generates the city, which later ones share.
//   HostStepWithWalkingBots/32   one frame of the host (1/60 s) in the city with 32 bots
//       walking the sidewalks, each a client peer of its own over the in-memory network
//       (stepped outside the timed part): characters, culling and the traffic to 32 clients.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GameRuntime/BotWalker.h"
#include "game/GameRuntime/DirectJoin.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/RoomTransports.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kFrame = 1.0f / 60;

// The offline room over the in-memory network instead of a UDP port.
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

game::GameRuntimeOptions Headless(std::string name, bool navMesh, std::string navCache = {}) {
  game::GameRuntimeOptions o;
  o.Name = std::move(name);
  o.InMemorySettings = true;
  o.OnlineServices = false;
  o.World.Render = false;
  o.World.NavMesh = navMesh;
  o.World.NavMeshCache = std::move(navCache);
  o.World.PlayerScreens = false;
  return o;
}

bool HasCharacter(eng::Runtime& rt) {
  eng::Runtime::Scope scope(rt);
  return game::Player::Owner() != nullptr;
}

bool Launch(const game::GameRuntimeOptions& options, int& frames) {
  eng::MemoryNetwork network;
  game::GameRuntimeOptions o = options;
  o.Transports = std::make_shared<MemoryLocalRoom>(network);
  game::GameRuntime peer = game::MakeGameRuntime(o);
  {
    eng::Runtime::Scope scope(*peer.Runtime);
    game::StartScriptedPlay(*peer.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
  }
  peer.Boot();
  frames = 0;
  while (!HasCharacter(*peer.Runtime) && frames < 20000) {
    peer.Step(kFrame);
    ++frames;
  }
  return frames < 20000;
}

void BM_LaunchToWalking(benchmark::State& state) {
  eng::Log::SetEcho(false);
  const bool navMesh = state.range(0) != 0;
  std::string cache;
  if (state.range(0) == 2) {
    cache = (std::filesystem::temp_directory_path() / ("bench-launch-" + std::to_string(::getpid()) + ".navmesh")).string();
    int frames = 0;
    Launch(Headless("bench", true, cache), frames);  // the device's first launch writes it
  }
  int run = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    eng::MemoryNetwork network;
    game::GameRuntimeOptions o = Headless("bench", navMesh, cache);
    o.Transports = std::make_shared<MemoryLocalRoom>(network);
    game::GameRuntime peer = game::MakeGameRuntime(o);
    {
      eng::Runtime::Scope scope(*peer.Runtime);
      game::StartScriptedPlay(*peer.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
    }
    peer.Boot();
    int frames = 0;
    while (!HasCharacter(*peer.Runtime) && frames < 20000) {
      peer.Step(kFrame);
      ++frames;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["frames"] = frames;
    if (frames >= 20000) state.SkipWithError("the character never appeared");
    ++run;
  }
  if (!cache.empty()) std::filesystem::remove(cache);
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_LaunchToWalking)
    ->ArgName("navmesh")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_HostStepWithWalkingBots(benchmark::State& state) {
  eng::Log::SetEcho(false);
  const int botCount = static_cast<int>(state.range(0));
  eng::MemoryNetwork network;
  game::GameRuntimeOptions ho = Headless("host", false);
  ho.Transports = std::make_shared<MemoryLocalRoom>(network);
  game::GameRuntime host = game::MakeGameRuntime(ho);
  // Every peer exists (and steps) from the start: the in-memory network delivers by each
  // runtime's own clock.
  std::vector<game::GameRuntime> bots;
  for (int i = 0; i < botCount; ++i) bots.push_back(game::MakeGameRuntime(Headless("bot" + std::to_string(i), false)));
  auto stepAll = [&] {
    host.Step(kFrame);
    for (auto& b : bots) b.Step(kFrame);
  };
  {
    eng::Runtime::Scope scope(*host.Runtime);
    game::StartScriptedPlay(*host.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
  }
  host.Boot();
  for (int f = 0; f < 2000 && !(host.Network->IsHost() && HasCharacter(*host.Runtime)); ++f) stepAll();
  for (int i = 0; i < botCount; ++i) {
    game::JoinRoomDirect(bots[static_cast<std::size_t>(i)], std::make_unique<eng::MemoryTransport>(network));
    eng::Runtime::Scope scope(*bots[static_cast<std::size_t>(i)].Runtime);
    game::StartBotWalker(*bots[static_cast<std::size_t>(i)].Runtime, i);
  }
  for (int f = 0; f < 3000 && game::ReportCharacters(*host.Runtime).size() < static_cast<std::size_t>(botCount + 1); ++f)
    stepAll();
  if (game::ReportCharacters(*host.Runtime).size() < static_cast<std::size_t>(botCount + 1)) {
    state.SkipWithError("the bots did not all arrive");
    return;
  }
  for (int f = 0; f < 180; ++f) stepAll();  // three seconds of walking first
  for (auto _ : state) {
    const auto start = Clock::now();
    host.Step(kFrame);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    for (auto& b : bots) b.Step(kFrame);
  }
  state.counters["characters"] = static_cast<double>(game::ReportCharacters(*host.Runtime).size());
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_HostStepWithWalkingBots)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
