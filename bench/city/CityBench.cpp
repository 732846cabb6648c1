// The city from content to a world: generating the layout, building it headless (colliders,
// render model, lamps), building its navigation mesh, and painting its pictures (what the
// first drawn frame pays for).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CityTextures.h"
#include "game/Enviroment/City/CityWorld.h"
#include "engine/render/Texture.h"

#include <map>
#include <string>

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

// A character's ground probe (0.3 m down from its step height) on the city's sidewalks and
// streets: what each walking character asks of the physics world every step.
void BM_GroundProbe(benchmark::State& state) {
  eng::Log::SetEcho(false);
  eng::Runtime rt;
  eng::PhysicsWorld& physics = rt.AddSubsystem<eng::PhysicsWorld>();
  game::CityWorldOptions options;
  options.BuildNavMesh = false;
  const game::CityWorld world = game::LoadCityWorld(rt, eng::Content(), options);
  physics.SyncTransforms();
  const game::CityLayout& city = *world.Layout;
  std::vector<eng::Vec3> points;
  for (const auto& loop : city.PedestrianLoops)
    for (const eng::Vec3& p : loop.Nodes) points.push_back(p);
  for (const auto& e : city.Lanes.Edges) points.push_back((e.Start + e.End) * 0.5f);
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const eng::Vec3 at = points[i++ % points.size()] + eng::Vec3(0, 0.3f, 0);
    eng::RaycastHit hit;
    hits += physics.Raycast(at, eng::Vec3::Down(), hit, 0.6f) ? 1 : 0;
  }
  state.counters["colliders"] = static_cast<double>(physics.ColliderCount());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(i);
  eng::Log::SetEcho(true);
}
BENCHMARK(BM_GroundProbe)->Unit(benchmark::kNanosecond);

// Every distinct picture the shipped city uses, painted once (each iteration paints new ones:
// the colours are nudged so that none comes from the cache).
class MaterialCollector final : public game::CityBuildTarget {
 public:
  std::map<std::string, game::CityMaterial> materials;
  void BeginPiece(const std::string&) override {}
  void AddGroundMesh(const game::CityTriangles&) override {}
  void AddStaticBox(const game::CityBox&) override {}
  void AddVisualMesh(const game::CityVisualMesh& m) override {
    for (const auto& part : m.Parts)
      if (part.Material.Texture != game::CityTexture::None) materials.emplace(part.Material.Name, part.Material);
  }
  void AddNavTriangles(const game::CityTriangles&, game::CityNavArea) override {}
  void AddNavObstacle(const game::CityBox&) override {}
  void MarkNavArea(const game::CityBox&, game::CityNavArea) override {}
  void AddLamp(const game::CityLamp&, const game::CityLook&) override {}
  void AddMarker(const game::CityMarker&) override {}
};

void BM_PaintCityTextures(benchmark::State& state) {
  MaterialCollector collector;
  game::BuildCity(game::GenerateCity(Settings()), collector);
  float nudge = 0;
  std::int64_t pixels = 0;
  for (auto _ : state) {
    nudge += 1.0f / 256;
    for (auto [name, m] : collector.materials) {
      m.Color.a = 1 - nudge * 0.01f;  // a key of its own, same look
      m.Secondary.a = m.Secondary.a > 0 ? 1 - nudge * 0.01f : 0;
      m.Color.r = std::fmod(m.Color.r + nudge, 1.0f);
      auto t = game::CityTextureFor(m);
      benchmark::DoNotOptimize(t->Bytes().data());
      pixels += t->Width() * t->Height();
    }
  }
  state.counters["textures"] = static_cast<double>(collector.materials.size());
  state.counters["Mpixels/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PaintCityTextures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
