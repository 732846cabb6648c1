// Host cost of one physics step (one 20 ms frame holding exactly one physics step) with 64
// walking characters built from the real character template: each one's human state
// machine (evaluated by the owner every step), movement controller (two ground probes,
// steering, the replicated blend values), animator with root motion and the locomotion
// blend, rig, ragdoll bodies following the bones, position and animator sync, and culling
// unit. The host owns them all; they walk in slow circles on flat ground.
//   Walking/0   the host alone.
//   Walking/3   three clients connected (stepped outside the timed part): what the host
//               sends them is in the cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/Human.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace {

constexpr int kWalkers = 64;
constexpr float kStep = 0.02f;

struct WalkingRoom {
  eng::MemoryNetwork network;
  std::shared_ptr<const game::CharacterContent> content = game::LoadCharacterContent();
  std::vector<std::unique_ptr<eng::Runtime>> peers;  // 0 = host

  eng::Runtime& Add(const std::string& name) {
    eng::Runtime::Options o;
    o.name = name;
    o.fixedDeltaTime = kStep;
    peers.push_back(std::make_unique<eng::Runtime>(o));
    eng::Runtime& rt = *peers.back();
    eng::Runtime::Scope scope(rt);
    rt.AddSubsystem<eng::PhysicsWorld>();
    game::RegisterCharacterTemplates(rt, content);
    rt.Build("World", [](eng::GameObject& go) { go.AddComponent<game::SpawnManager>(); });
    // Ground of a city block's size (the probes miss a box hundreds of metres wide).
    rt.Build("Ground", [](eng::GameObject& go) {
      go.GetTransform().SetPosition({0, -0.5f, 0});
      go.AddComponent<eng::BoxCollider>().SetSize({200, 1, 200});
    });
    auto& net = rt.AddSubsystem<eng::NetworkManager>(rt);
    net.SetTransport(std::make_unique<eng::MemoryTransport>(network));
    return rt;
  }
  eng::NetworkManager& Net(std::size_t i) { return *peers[i]->GetSubsystem<eng::NetworkManager>(); }
  void StepClients() {
    for (std::size_t i = 1; i < peers.size(); ++i) peers[i]->Step(kStep);
  }
};

void BM_HostWalkingCharacters(benchmark::State& state) {
  eng::Log::SetEcho(false);
  WalkingRoom room;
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
  std::vector<eng::Ref<game::EntityController>> walkers;
  {
    eng::Runtime::Scope scope(host);
    for (int i = 0; i < kWalkers; ++i) {
      const eng::Vec3 at(static_cast<float>(i % 8) * 8, 0, static_cast<float>(i / 8) * 8);
      eng::GameObject* go = host.Instantiate("Character", at);
      go->GetComponent<eng::NetworkObject>()->Spawn();
      walkers.emplace_back(go->GetComponent<game::EntityController>());
    }
  }
  // Walking pace, turning slowly: each one walks its own circle of about 3 m radius (the
  // characters stand 8 m apart, so they never meet).
  double heading = 0;
  auto steer = [&] {
    heading += 30.0 * kStep;
    const float rad = static_cast<float>(heading * 3.14159265358979 / 180.0);
    for (auto& w : walkers)
      if (game::EntityController* e = w.Get(); e && e->human) {
        e->human->input->walkDirection = {0, 0.4f};
        e->human->input->lookingAt = {std::sin(rad), std::cos(rad)};
      }
  };
  for (int f = 0; f < 120; ++f) {  // every peer starts its characters and their states
    steer();
    host.Step(kStep);
    room.StepClients();
  }
  const auto stepsBefore = host.Time().PhysicsStepCount();
  for (auto _ : state) {
    steer();
    const auto t0 = std::chrono::steady_clock::now();
    host.Step(kStep);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    room.StepClients();
  }
  state.counters["physics_steps_per_iteration"] =
      static_cast<double>(host.Time().PhysicsStepCount() - stepsBefore) / static_cast<double>(state.iterations());
  state.counters["characters"] = kWalkers;
  // How many are still on their feet and moving at the end (all of them, unless something broke).
  float walking = 0;
  for (auto& w : walkers)
    if (game::EntityController* e = w.Get();
        e && e->HumanStateMachine()->CurrentState() == game::HumanStates::Default && e->impactResistance > 0.5f)
      walking += 1;
  state.counters["walking"] = walking;
}
BENCHMARK(BM_HostWalkingCharacters)->Name("Walking")->Arg(0)->Arg(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
