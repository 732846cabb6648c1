// The host's cost of one physics step (a 20 ms frame holding exactly one step) in the
// generated city with the catalogue's cars, headless:
//   Vehicles/D/P/C   D cars driven round the lanes by scripted drivers (the driving controls
//                    a player uses, pedals and steering set by a lane follower), P cars parked
//                    at the kerbs and asleep, C walking characters (the real character
//                    template, walking slow circles on the praça).
// The host owns and simulates everything. Per-car costs come from differences between the
// runs: (Vehicles/60/0/32 - Vehicles/0/0/32) / 60 for a driven car, (Vehicles/0/90/32 -
// Vehicles/0/0/32) / 90 for a parked one. Reported besides the time: how many cars are
// driving and asleep at the end, and the physics steps per frame (1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/Human.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"

namespace {

constexpr float kStep = 0.02f;

// Drives a car round the lane graph: towards the end of its lane, then on to a lane leaving
// that crossing (never straight back), at town speed.
struct LaneDriver {
  eng::Ref<game::Car> car;
  eng::Ref<game::CarDrivingControls> controls;
  int edge = 0;
  std::mt19937 rng;

  void Drive(const game::CityLaneGraph& lanes) {
    game::Car* c = car.Get();
    game::CarDrivingControls* d = controls.Get();
    if (!c || !d) return;
    const game::CityLaneEdge& e = lanes.Edges[static_cast<std::size_t>(edge)];
    const eng::Vec3 at = c->GetTransform().Position();
    if (eng::Vec3::Distance(at, e.End) < 9) {
      std::vector<int> next = lanes.OutEdges(e.To);
      std::erase_if(next, [&](int n) { return lanes.Edges[static_cast<std::size_t>(n)].To == e.From; });
      if (!next.empty()) edge = next[rng() % next.size()];
    }
    // A point 10 m ahead along the lane.
    const game::CityLaneEdge& lane = lanes.Edges[static_cast<std::size_t>(edge)];
    const eng::Vec3 along = lane.End - lane.Start;
    const float length = std::max(0.1f, along.Magnitude());
    const float t = std::clamp(eng::Vec3::Dot(at - lane.Start, along) / (length * length) + 10 / length, 0.0f, 1.0f);
    const eng::Vec3 target = lane.Start + along * t;
    const eng::Vec3 f = c->GetTransform().Forward();
    const float angle = eng::Vec3::SignedAngle({f.x, 0, f.z}, {target.x - at.x, 0, target.z - at.z}, eng::Vec3::Up());
    d->steeringInput = std::clamp(angle / 25.0f, -1.0f, 1.0f);
    const float speed = eng::Vec3::Dot(c->body->Velocity(), f);
    const float wanted = std::fabs(angle) > 30 ? 5.0f : 10.0f;
    d->throttlePedal = speed < wanted ? 1.0f : 0.0f;
    d->brakePedal = speed > wanted + 3 ? 1.0f : 0.0f;
  }
};

struct CarsRoom {
  eng::MemoryNetwork network;
  std::unique_ptr<eng::Runtime> host;
  std::shared_ptr<const game::CityLayout> layout;
  std::vector<LaneDriver> drivers;
  std::vector<eng::Ref<game::Car>> parked;
  std::vector<eng::Ref<game::EntityController>> walkers;
  double heading = 0;

  void Build(int driven, int parkedCount, int walking) {
    eng::Runtime::Options o;
    o.name = "host";
    o.fixedDeltaTime = kStep;
    host = std::make_unique<eng::Runtime>(o);
    eng::Runtime& rt = *host;
    eng::Runtime::Scope scope(rt);
    eng::Device::Options d;
    d.inMemorySettings = true;
    rt.AddSubsystem<eng::Device>(d);
    rt.AddSubsystem<eng::PhysicsWorld>();
    auto& net = rt.AddSubsystem<eng::NetworkManager>(rt);
    net.SetTransport(std::make_unique<eng::MemoryTransport>(network));
    game::RegisterGameTemplates(rt);
    game::CityWorldOptions city;
    city.Scene.Render = false;
    city.Scene.Lights = false;
    city.Scene.Navigation = false;
    city.BuildNavMesh = false;
    layout = game::SharedCityLayout();
    game::BuildCityWorld(rt, layout, city);
    rt.Build("World", [](eng::GameObject& go) { go.AddComponent<game::SpawnManager>(); });
    net.StartHost();
    const game::VehicleHolder& holder = *game::VehicleHolder::Instance();
    const auto spawn = [&](const std::string& model, eng::Vec3 at, float yaw) -> game::Car* {
      eng::GameObject* go = rt.Instantiate(holder.GetVehicleByName(model).vehicle, at + eng::Vec3{0, 0.05f, 0},
                                           eng::Quat::Euler(0, yaw, 0));
      go->GetComponent<eng::NetworkObject>()->Spawn();
      game::Car* car = go->GetComponent<game::Car>();
      car->NV_FuelAmount = 1;
      return car;
    };
    const char* models[] = {"Sabia", "Jequitiba", "Mandacaru", "GuaraGT", "Patrulha"};
    // Parked at the kerbs, handbrake on.
    game::ParkingSettings p = game::LoadParkingSettings(eng::Content());
    p.count = parkedCount;
    p.nearSpawn = 0;
    for (const game::CityPose& spot : game::KerbParkingSpots(*layout, p, {})) {
      game::Car* car = spawn(models[parked.size() % 3], spot.Position, spot.YawDegrees);
      car->input.HandBrake = 1;
      parked.emplace_back(car);
    }
    // Driven: spread over the lanes, each from the middle of its own lane.
    std::mt19937 rng(11);
    std::vector<int> edges(layout->Lanes.Edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) edges[i] = static_cast<int>(i);
    std::shuffle(edges.begin(), edges.end(), rng);
    for (int i = 0; i < driven && i < static_cast<int>(edges.size()); ++i) {
      const game::CityLaneEdge& e = layout->Lanes.Edges[static_cast<std::size_t>(edges[static_cast<std::size_t>(i)])];
      const eng::Vec3 dir = (e.End - e.Start).Normalized();
      game::Car* car = spawn(models[i % 5], (e.Start + e.End) * 0.5f, eng::Rad2Deg(std::atan2(dir.x, dir.z)));
      LaneDriver ld;
      ld.car = car;
      ld.edge = edges[static_cast<std::size_t>(i)];
      ld.rng.seed(static_cast<std::uint32_t>(i) + 1);
      rt.Build("Motorista", [&](eng::GameObject& go) { ld.controls = &go.AddComponent<game::CarDrivingControls>(); });
      ld.controls->Drive(car);
      drivers.push_back(std::move(ld));
    }
    // Walkers on the praça.
    const eng::Vec3 square = layout->Square.Center;
    for (int i = 0; i < walking; ++i) {
      const eng::Vec3 at = square + eng::Vec3{static_cast<float>(i % 6) * 4 - 10, 0.2f, static_cast<float>(i / 6) * 4 - 10};
      eng::GameObject* go = rt.Instantiate(game::CharacterTemplateNames().front(), at);
      go->GetComponent<eng::NetworkObject>()->Spawn();
      walkers.emplace_back(go->GetComponent<game::EntityController>());
    }
    // Everything settles: the parked cars fall asleep, the driven ones get going.
    for (int f = 0; f < 400; ++f) Frame();
  }

  void Frame() {
    heading += 30.0 * kStep;
    const float rad = static_cast<float>(heading * 3.14159265358979 / 180.0);
    for (auto& w : walkers)
      if (game::EntityController* e = w.Get(); e && e->human) {
        e->human->input->walkDirection = {0, 0.4f};
        e->human->input->lookingAt = {std::sin(rad), std::cos(rad)};
      }
    for (LaneDriver& d : drivers) d.Drive(layout->Lanes);
    host->Step(kStep);
  }
  // What the benchmark times (a function of its own, so a profiler can count it alone:
  // valgrind --tool=callgrind --toggle-collect='*CarsRoom::TimedFrame*').
  __attribute__((noinline)) void TimedFrame() { Frame(); }
};

void BM_HostVehicles(benchmark::State& state) {
  eng::Log::SetEcho(false);
  CarsRoom room;
  room.Build(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  eng::Runtime& host = *room.host;
  const auto steps0 = host.Time().PhysicsStepCount();
  std::vector<double> times;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    room.TimedFrame();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    times.push_back(dt);
  }
  std::sort(times.begin(), times.end());
  state.counters["step_ms_median"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["physics_steps_per_frame"] =
      static_cast<double>(host.Time().PhysicsStepCount() - steps0) / static_cast<double>(std::max<std::size_t>(1, times.size()));
  int driving = 0, asleep = 0;
  for (LaneDriver& d : room.drivers)
    if (game::Car* c = d.car.Get(); c && c->body->Velocity().Magnitude() > 2) ++driving;
  for (auto& p : room.parked)
    if (game::Car* c = p.Get(); c && c->body->IsSleeping()) ++asleep;
  state.counters["driving"] = driving;
  state.counters["parked_asleep"] = asleep;
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_HostVehicles)
    ->Name("Vehicles")
    ->ArgNames({"driven", "parked", "walking"})
    ->Args({60, 90, 32})
    ->Args({0, 0, 32})
    ->Args({60, 0, 32})
    ->Args({0, 90, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500);

}  // namespace
