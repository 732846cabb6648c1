// Host cost of one physics step (one 20 ms frame holding exactly one physics step) with 64
// characters in the room: each character's hub, its human state machine evaluated by the
// owner every step, its position sync writing the pose every step, and its culling unit.
//   Idle/0        the host alone, all 64 characters its own and standing still.
//   Idle/3        the same with three clients connected (they are stepped outside the timed
//                 part): what the host sends them is in the cost.
// Walking characters come with the movement controller: add a "Walking" variant here that
// gives each character a walking input and the movement component, and time it the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/BASE/PositionSync.h"
#include "game/Entities/EntityController.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace {

using namespace game;

// Nine states that do what an idle walker's states cost: the owner asks the current one for
// its next key every step (a health test, as the walking state does) and stays.
class IdleHumanMachine : public HumanStateMachineBase {
 protected:
  class State final : public BaseState<HumanStates> {
   public:
    State(HumanStates key, EntityController* e) : BaseState<HumanStates>(key), e_(e) {}
    void EnterState() override {}
    void ExitState() override {}
    HumanStates GetNextState() override {
      if (StateKey != HumanStates::Dead && e_ && e_->Health() <= 0) return HumanStates::Dead;
      return StateKey;
    }

   private:
    EntityController* e_;
  };
  void InitializeStates() override {
    auto* e = GetComponent<EntityController>();
    for (int k = 0; k < AmountOfStates; ++k) States.push_back(std::make_unique<State>(static_cast<HumanStates>(k), e));
  }
};

constexpr int kCharacters = 64;
constexpr float kStep = 0.02f;

struct Room {
  eng::MemoryNetwork network;
  std::vector<std::unique_ptr<eng::Runtime>> peers;  // 0 = host

  eng::Runtime& Add(const std::string& name) {
    eng::Runtime::Options o;
    o.name = name;
    o.fixedDeltaTime = kStep;
    peers.push_back(std::make_unique<eng::Runtime>(o));
    eng::Runtime& rt = *peers.back();
    eng::Runtime::Scope scope(rt);
    eng::RegisterNetworkTemplate(rt.Templates(), "Character", [](eng::GameObject& root) {
      root.AddComponent<EntityController>();
      root.AddComponent<IdleHumanMachine>();
      root.AddComponent<PositionSync>();
      root.AddComponent<NetworkObjectManager>();
    });
    rt.Build("World", [](eng::GameObject& go) { go.AddComponent<SpawnManager>(); });
    auto& net = rt.AddSubsystem<eng::NetworkManager>(rt);
    net.SetTransport(std::make_unique<eng::MemoryTransport>(network));
    return rt;
  }
  eng::NetworkManager& Net(std::size_t i) { return *peers[i]->GetSubsystem<eng::NetworkManager>(); }
  void StepClients() {
    for (std::size_t i = 1; i < peers.size(); ++i) peers[i]->Step(kStep);
  }
};

void BM_HostIdleCharacters(benchmark::State& state) {
  eng::Log::SetEcho(false);
  Room room;
  eng::Runtime& host = room.Add("host");
  room.Net(0).StartHost();
  const int clients = static_cast<int>(state.range(0));
  for (int c = 0; c < clients; ++c) {
    room.Add("client" + std::to_string(c + 1));
    room.Net(room.peers.size() - 1).StartClient();
  }
  for (int f = 0; f < 300; ++f) {
    host.Step(kStep);
    room.StepClients();
  }
  {
    eng::Runtime::Scope scope(host);
    for (int i = 0; i < kCharacters; ++i) {
      eng::GameObject* go = host.Instantiate("Character", eng::Vec3(static_cast<float>(i % 8) * 3, 0, static_cast<float>(i / 8) * 3));
      go->GetComponent<eng::NetworkObject>()->Spawn();
    }
  }
  for (int f = 0; f < 120; ++f) {  // every peer starts its characters and their states
    host.Step(kStep);
    room.StepClients();
  }
  const auto stepsBefore = host.Time().PhysicsStepCount();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    host.Step(kStep);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    room.StepClients();
  }
  state.counters["physics_steps_per_iteration"] =
      static_cast<double>(host.Time().PhysicsStepCount() - stepsBefore) / static_cast<double>(state.iterations());
  state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_HostIdleCharacters)->Name("Idle")->Arg(0)->Arg(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
