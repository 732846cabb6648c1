// Host cost of the city's pedestrians. One 20 ms frame of the host (exactly one physics step)
// in the city with its navigation mesh, the host's own character and B bot clients walking
// the sidewalks from the praça (each a client peer over the in-memory network, stepped
// outside the timed part), with P pedestrians:
//   HostStepWithPedestrians/P/B
// P = 0 is the same room without pedestrians; the difference is what the pedestrians cost
// the host per physics step: the NPC tick (their AI steps and walking plans over the
// sidewalks), the awake ones' bodies and steering, the sleeping ones' gliding, their position
// sync and their share of the culling. Counters:
//   awake             pedestrians awake at the end (the rest sleep, far from every player)
//   client_bytes_s    bytes the host sent one bot client per second (mean over the bots)
//   npc_steps_s       AI steps per second
// The time is the host's own thread CPU time (every peer steps on this thread, but only the
// host's step is timed), which keeps the figure steady on a machine busy with other work.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/NPCPedestrian.h"
#include "game/Entities/Human/NPC/NPC.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GameRuntime/BotWalker.h"
#include "game/GameRuntime/DirectJoin.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GameRuntime/RoomReport.h"
#include "game/GameRuntime/ScriptedPlay.h"
#include "game/Online/RoomTransports.h"
#include "game/SpawnManager/SpawnManager.h"

namespace {

// CPU time of this thread, in seconds.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
constexpr float kFrame = 0.02f;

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

game::GameRuntimeOptions Headless(std::string name, bool navMesh, int pedestrians) {
  game::GameRuntimeOptions o;
  o.Name = std::move(name);
  o.InMemorySettings = true;
  o.OnlineServices = false;
  o.FixedDeltaTime = kFrame;
  o.World.Render = false;
  o.World.NavMesh = navMesh;
  o.World.PlayerScreens = false;
  o.World.Pedestrians = pedestrians;
  return o;
}

bool HasCharacter(eng::Runtime& rt) {
  eng::Runtime::Scope scope(rt);
  return game::Player::Owner() != nullptr;
}

void BM_HostStepWithPedestrians(benchmark::State& state) {
  eng::Log::SetEcho(false);
  const int pedestrians = static_cast<int>(state.range(0));
  const int botCount = static_cast<int>(state.range(1));
  eng::MemoryNetwork network;
  game::GameRuntimeOptions ho = Headless("host", true, pedestrians);
  ho.Transports = std::make_shared<MemoryLocalRoom>(network);
  game::GameRuntime host = game::MakeGameRuntime(ho);
  std::vector<game::GameRuntime> bots;
  for (int i = 0; i < botCount; ++i) bots.push_back(game::MakeGameRuntime(Headless("bot" + std::to_string(i), false, 0)));
  auto stepAll = [&] {
    host.Step(kFrame);
    for (auto& b : bots) b.Step(kFrame);
  };
  {
    eng::Runtime::Scope scope(*host.Runtime);
    game::StartScriptedPlay(*host.Runtime, {{"consent", {"decline"}, 0}, {"room", {"offline"}, 0}});
    game::StartBotWalker(*host.Runtime, 99);  // the host's own player walks too
  }
  host.Boot();
  for (int f = 0; f < 3000 && !(host.Network->IsHost() && HasCharacter(*host.Runtime)); ++f) stepAll();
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
  for (int f = 0; f < 500; ++f) stepAll();  // ten seconds: every pedestrian spawned, asleep or awake

  std::vector<std::uint64_t> bytesBefore;
  for (int i = 0; i < botCount; ++i) bytesBefore.push_back(host.Network->BytesSentTo(static_cast<eng::ClientId>(i + 1)));
  eng::Runtime::Scope hostScope(*host.Runtime);
  game::SpawnManager* sm = game::SpawnManager::Singleton();
  const int stepsBefore = sm ? sm->GetStats().npcSteps : 0;
  const double timeBefore = host.Runtime->Time().GameTime();
  for (auto _ : state) {
    const double start = ThreadSeconds();
    host.Step(kFrame);
    state.SetIterationTime(ThreadSeconds() - start);
    for (auto& b : bots) b.Step(kFrame);
  }
  const double seconds = host.Runtime->Time().GameTime() - timeBefore;
  double bytes = 0;
  for (int i = 0; i < botCount; ++i)
    bytes += static_cast<double>(host.Network->BytesSentTo(static_cast<eng::ClientId>(i + 1)) - bytesBefore[static_cast<std::size_t>(i)]);
  int awake = 0, total = 0;
  for (const auto& ref : game::NPC::allNpcs())
    if (const auto* p = dynamic_cast<const game::NPCPedestrian*>(ref.Get()); p && p->Walking()) {
      ++total;
      if (!p->Sleeping()) ++awake;
    }
  state.counters["pedestrians"] = total;
  state.counters["awake"] = awake;
  state.counters["client_bytes_s"] = botCount > 0 && seconds > 0 ? bytes / botCount / seconds : 0;
  state.counters["npc_steps_s"] = sm && seconds > 0 ? (sm->GetStats().npcSteps - stepsBefore) / seconds : 0;
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_HostStepWithPedestrians)
    ->Args({0, 0})
    ->Args({200, 0})
    ->Args({0, 3})
    ->Args({200, 3})
    ->Args({0, 8})
    ->Args({200, 8})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1500);

}  // namespace
