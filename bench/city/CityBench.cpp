// The city from content to a world: generating the layout, building it headless (colliders,
// render model, lamps), and building its navigation mesh.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityWorld.h"

namespace {

const game::CitySettings& Settings() {
  static const game::CitySettings s = game::LoadCitySettings(eng::Content());
  return s;
}

void BM_GenerateLayout(benchmark::State& state) {
  std::uint64_t seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(game::GenerateCity(Settings(), seed++));
}
BENCHMARK(BM_GenerateLayout)->Unit(benchmark::kMillisecond);

// Content to a headless world without its navigation mesh (what a client needs first).
void BM_LoadWorldHeadless(benchmark::State& state) {
  game::CityWorldOptions options;
  options.BuildNavMesh = false;
  for (auto _ : state) {
    eng::Runtime rt;
    rt.AddSubsystem<eng::PhysicsWorld>();
    const game::CityWorld world = game::LoadCityWorld(rt, eng::Content(), options);
    eng::PhysicsWorld::Of(rt)->SyncTransforms();  // the colliders' first build
    benchmark::DoNotOptimize(world.Root.Get());
  }
}
BENCHMARK(BM_LoadWorldHeadless)->Unit(benchmark::kMillisecond);

// The same with the navigation mesh, as the host builds it.
void BM_LoadWorldWithNavMesh(benchmark::State& state) {
  for (auto _ : state) {
    eng::Runtime rt;
    rt.AddSubsystem<eng::PhysicsWorld>();
    const game::CityWorld world = game::LoadCityWorld(rt, eng::Content());
    eng::PhysicsWorld::Of(rt)->SyncTransforms();
    if (!world.NavMeshBuilt) state.SkipWithError(world.NavMeshError.c_str());
    state.counters["polygons"] = eng::NavMeshWorld::Of(rt).Stats().Polygons;
  }
}
BENCHMARK(BM_LoadWorldWithNavMesh)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
