// Cost of one ray cast in a city of boxes (a 1 km ground slab and 400 buildings): a walker's
// short ground probe and a long shot across the streets.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using namespace eng;

// Scatters fixed boxes over a ground slab and times single ray casts against them. The constructor
// places everything and runs one step before any query. Each benchmark builds its own city, but
// the same seed gives both the same layout. Rays come from separate generators, and drawing them
// is part of the timed loop.
struct BoxCity {
  Runtime rt;
  PhysicsWorld& world = rt.AddSubsystem<PhysicsWorld>();
  BoxCity() {
    Runtime::Scope scope(rt);
    GameObject& ground = rt.CreateObject("Ground");
    ground.GetTransform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().SetSize({1000, 1, 1000});
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(-450, 450);
    for (int i = 0; i < 400; ++i) {
      GameObject& b = rt.CreateObject("Building");
      b.GetTransform().SetPosition({u(random), 10, u(random)});
      b.AddComponent<BoxCollider>().SetSize({15, 20, 20});
    }
    rt.Step(0.02f);
  }
};

void BM_GroundProbe(benchmark::State& state) {
  BoxCity city;
  std::mt19937 random(2);
  std::uniform_real_distribution<float> u(-490, 490);
  RaycastHit hit;
  for (auto _ : state) {
    // The slab's top is at 0, so a 0.3 m ray from 0.15 passes it by 0.15; 490 keeps every probe
    // over the slab.
    const Vec3 feet{u(random), 0.15f, u(random)};
    benchmark::DoNotOptimize(city.world.Raycast(feet, {0, -1, 0}, hit, 0.3f));
  }
}
BENCHMARK(BM_GroundProbe);

void BM_LongShot(benchmark::State& state) {
  BoxCity city;
  std::mt19937 random(3);
  std::uniform_real_distribution<float> u(-1, 1);
  RaycastHit hit;
  for (auto _ : state) {
    // Level rays at 1.5 m run below the 20 m roofs, so buildings can block them.
    const Vec3 from{u(random) * 400, 1.5f, u(random) * 400};
    benchmark::DoNotOptimize(city.world.Raycast(from, {u(random), 0, u(random)}, hit, 300));
  }
}
BENCHMARK(BM_LongShot);

}  // namespace
