// Navigation on a city-sized mesh: build time and size, path queries per second, point
// samples and obstacle switching.
//
// The city: 1 km x 1 km, a 10 x 10 grid of 100 m blocks; 12 m roads between them, each block
// ringed by a 3 m kerbed sidewalk (0.15 m high) around a solid building (one block in seven
// is an open plaza with kiosks), zebra crossings painted "Sidewalk" across the inner roads
// beside every junction, and 400 cars parked at the kerbs carved in as obstacles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/Log.h"
#include "engine/nav/NavMeshWorld.h"

namespace {

using namespace eng;

// Lays out a synthetic city as nav mesh sources, builds the mesh, carves parked cars into it and
// times queries against it. The City constructor only defines the areas and gathers geometry;
// Build, AddParkedCars and MakeQueries must follow in that order, because the query points are
// sampled from the finished, carved mesh. TheCity does this once, and the path, sampling and
// obstacle benchmarks share that instance. BM_BuildCity makes a City of its own, without cars or
// query points. Fixed random seeds keep the layout repeatable between runs.
constexpr float kHalf = 500;
constexpr float kPitch = 100;
constexpr float kRoad = 12;
constexpr float kSidewalk = 3;
constexpr int kBlocks = 10;

struct City {
  NavMeshWorld world;
  int sidewalk = -1, road = -1;
  NavMeshSources sources;
  NavMeshBuildSettings settings;
  // Start and end points by benchmark: both anywhere, both on sidewalk, and both on sidewalk close
  // together. Empty until MakeQueries runs.
  std::vector<std::pair<Vec3, Vec3>> pairsAll, pairsSidewalk, pairsShort;
  std::vector<Vec3> samples;

  City() {
    // Both area ids must exist before Generate, which stamps them on the geometry.
    sidewalk = world.Areas().Define("Sidewalk");
    road = world.Areas().Define("Road");
    Generate();
    Log::SetEcho(false);
  }

  void Generate() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(8, 40);
    sources.AddQuad({0, 0, 0}, {kHalf * 2, kHalf * 2}, road);
    const float block = kPitch - kRoad;  // 88 m of kerb to kerb
    for (int i = 0; i < kBlocks; ++i)
      for (int j = 0; j < kBlocks; ++j) {
        // Block centres run from -450 (index 0: -500 + 100 * 0.5) to 450 (index 9).
        const float cx = -kHalf + kPitch * (i + 0.5f), cz = -kHalf + kPitch * (j + 0.5f);
        // Numbers the blocks 0 to 99 and picks 3, 10, 17 and so on up to 94: 14 plazas and 86
        // buildings.
        const bool plaza = (i * kBlocks + j) % 7 == 3;
        // Centred at half its height, so the slab's top is at 0.15 m, below the MaxClimb of 0.4
        // that lets an agent step up from the road. A plaza gets the plain walkable area, which
        // keeps it out of sidewalk-only queries.
        sources.AddBox({cx, 0.075f, cz}, {block, 0.15f, block}, plaza ? NavAreas::kWalkable : sidewalk);
        if (plaza) {
          // Six kiosks, 12 m apart from x offset -30 to 30, alternating between z offsets -15 and
          // 15. Their centre height of 1.65 puts a 3 m cube exactly on the slab.
          for (int k = 0; k < 6; ++k)
            sources.AddBox({cx - 30 + 12 * k, 1.65f, cz + (k % 2 ? 15.0f : -15.0f)}, {3, 3, 3},
                           NavAreas::kNotWalkable);
        } else {
          // Drawn only for blocks with a building, so changing the plaza rule also shifts the
          // heights of the blocks after it.
          const float h = height(rng);
          // 88 - 2 * 3 = 82 m, which leaves the 3 m walkway on every side.
          const float inner = block - 2 * kSidewalk;
          sources.AddBox({cx, 0.15f + h * 0.5f, cz}, {inner, h, inner}, NavAreas::kNotWalkable);
        }
      }
    // Crossings: across each road beside every junction.
    for (int i = 1; i < kBlocks; ++i)  // the city's edge roads lead nowhere
      for (int j = 0; j < kBlocks; ++j) {
        const float roadX = -kHalf + kPitch * i, alongZ = -kHalf + kPitch * j;
        // The crossings are centred 10 m from the junction centres at both ends of the block: half
        // the road plus 4 m. For j = 0 that gives -490 and -410.
        for (float end : {alongZ + kRoad * 0.5f + 4, alongZ + kPitch - kRoad * 0.5f - 4}) {
          // One metre wider than the road, so the marked strip overlaps the kerb by half a metre
          // on each side and joins the two sidewalks. Its height range, -0.4 to 0.6, takes in both
          // the road surface and the slab tops.
          sources.MarkArea({roadX, 0.1f, end}, {kRoad + 1, 1, 4}, sidewalk);  // across a north-south road
          sources.MarkArea({end, 0.1f, roadX}, {4, 1, kRoad + 1}, sidewalk);  // across an east-west road
        }
      }
    settings.AgentRadius = 0.4f;
    settings.AgentHeight = 1.8f;
    settings.MaxClimb = 0.4f;
  }

  bool Build() { return world.Build(sources, settings); }

  // Needs a built mesh. Positions are drawn until 400 have been accepted; n counts only those, so
  // a rejected draw costs no car.
  void AddParkedCars() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> line(0, kBlocks);
    std::uniform_real_distribution<float> along(-kHalf + 10, kHalf - 10);
    for (int n = 0; n < 400;) {
      const float roadAt = -kHalf + kPitch * line(rng);
      const float a = along(rng);
      // Distance past the previous junction centre. For a = -390 it is fmod(110, 100) = 10, which
      // is under 14 and rejected. The sum is at least 10, so the remainder can't be negative.
      const float fromJunction = std::fmod(a + kHalf, kPitch);
      if (fromJunction < 14 || fromJunction > kPitch - 14) continue;  // no parking on crossings
      ++n;
      // With the test on n % 4 below, four cars in a row cover both sides of both road directions.
      // At 4.5 m from the road's centre line a 2 m wide car ends half a metre short of the kerb.
      const float side = n % 2 ? 1.0f : -1.0f;
      if (n % 4 < 2)
        world.AddObstacle(NavObstacleDesc::Box({roadAt + side * 4.5f, 0.75f, a}, {2, 1.5f, 4.5f}));
      else
        world.AddObstacle(NavObstacleDesc::Box({a, 0.75f, roadAt + side * 4.5f}, {4.5f, 1.5f, 2}));
    }
    world.UpdateObstacles();
  }

  // Rejection sampling: draws points in a square around the given centre, clamped to the city,
  // until one snaps to mesh allowed by the mask. It doesn't return if no such mesh is in reach.
  // The range applies per axis, so 60 allows about 85 m along the diagonal.
  Vec3 RandomPoint(std::mt19937& rng, std::uint32_t mask, Vec3 around, float range) {
    std::uniform_real_distribution<float> d(-range, range);
    for (;;) {
      const Vec3 p{std::clamp(around.x + d(rng), -kHalf, kHalf), 0.1f, std::clamp(around.z + d(rng), -kHalf, kHalf)};
      NavHit hit;
      if (world.SamplePosition(p, 2, mask, hit)) return hit.Position;
    }
  }

  void MakeQueries() {
    std::mt19937 rng(3);
    const std::uint32_t walk = world.Areas().MaskOf("Sidewalk");
    for (int i = 0; i < 512; ++i) {
      pairsAll.emplace_back(RandomPoint(rng, NavAreas::kAllAreas, {}, kHalf),
                            RandomPoint(rng, NavAreas::kAllAreas, {}, kHalf));
      const Vec3 a = RandomPoint(rng, walk, {}, kHalf);
      pairsSidewalk.emplace_back(a, RandomPoint(rng, walk, {}, kHalf));
      // Drawn first because the second point is centred on it.
      const Vec3 b = RandomPoint(rng, walk, {}, kHalf);
      pairsShort.emplace_back(b, RandomPoint(rng, walk, b, 60));
      std::uniform_real_distribution<float> d(-kHalf, kHalf);
      // Left unsnapped, unlike the path ends, so a sample may find no mesh; found_% reports the
      // share that do.
      samples.push_back({d(rng), 0.5f, d(rng)});
    }
  }
};

// Built on the first call and kept until the program exits. Callers fetch it before their timed
// loop, so the set-up isn't measured. A failed build aborts, since no later benchmark could run.
City& TheCity() {
  static std::unique_ptr<City> city = [] {
    auto c = std::make_unique<City>();
    if (!c->Build()) std::abort();
    c->AddParkedCars();
    c->MakeQueries();
    return c;
  }();
  return *city;
}

void BM_BuildCity(benchmark::State& state) {
  City city;
  city.settings.BuildThreads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (!city.Build()) state.SkipWithError(city.world.LastError().c_str());
  }
  // Describes the last build; each iteration rebuilds the same world from the same sources.
  const NavMeshStats st = city.world.Stats();
  state.counters["triangles"] = static_cast<double>(city.sources.TriangleCount());
  state.counters["tiles"] = st.TileColumns;
  state.counters["layers"] = st.TileLayers;
  state.counters["polygons"] = st.Polygons;
  state.counters["mesh_MB"] = static_cast<double>(st.MeshBytes) / (1 << 20);
  state.counters["cache_MB"] = static_cast<double>(st.CacheBytes) / (1 << 20);
}
// Wall-clock time is used because work done on build threads would not show in the main thread's
// CPU time.
BENCHMARK(BM_BuildCity)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Shared body of the path benchmarks. It cycles through the pairs, which must not be empty because
// the index is taken modulo their count. The tallies and the Length call are inside the timed loop
// and so count towards the result.
void PathBench(benchmark::State& state, const std::vector<std::pair<Vec3, Vec3>>& pairs, std::uint32_t mask) {
  City& city = TheCity();
  NavPath path;
  std::size_t i = 0;
  long complete = 0, partial = 0, invalid = 0, corners = 0;
  double length = 0;
  for (auto _ : state) {
    const auto& [a, b] = pairs[i++ % pairs.size()];
    city.world.CalculatePath(a, b, mask, path);
    benchmark::DoNotOptimize(path.Corners.data());
    // Each comparison adds 0 or 1; dividing by the iterations later gives the share of each
    // status.
    complete += path.Status == NavPathStatus::Complete;
    partial += path.Status == NavPathStatus::Partial;
    invalid += path.Status == NavPathStatus::Invalid;
    corners += static_cast<long>(path.Corners.size());
    length += path.Length();
  }
  const double n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  state.counters["complete_%"] = 100.0 * complete / n;
  state.counters["partial_%"] = 100.0 * partial / n;
  state.counters["invalid_%"] = 100.0 * invalid / n;
  state.counters["corners"] = corners / n;
  state.counters["metres"] = length / n;
}

void BM_PathAcrossCityAllAreas(benchmark::State& state) {
  PathBench(state, TheCity().pairsAll, NavAreas::kAllAreas);
}
BENCHMARK(BM_PathAcrossCityAllAreas)->Unit(benchmark::kMicrosecond);

void BM_PathAcrossCitySidewalksOnly(benchmark::State& state) {
  City& c = TheCity();
  // The same mask that MakeQueries used for these pairs, so both ends lie on area the path may
  // use.
  PathBench(state, c.pairsSidewalk, c.world.Areas().MaskOf("Sidewalk"));
}
BENCHMARK(BM_PathAcrossCitySidewalksOnly)->Unit(benchmark::kMicrosecond);

void BM_PathWithin60mSidewalksOnly(benchmark::State& state) {
  City& c = TheCity();
  PathBench(state, c.pairsShort, c.world.Areas().MaskOf("Sidewalk"));
}
BENCHMARK(BM_PathWithin60mSidewalksOnly)->Unit(benchmark::kMicrosecond);

void BM_SamplePosition(benchmark::State& state) {
  City& city = TheCity();
  std::size_t i = 0;
  long found = 0;
  NavHit hit;
  for (auto _ : state) found += city.world.SamplePosition(city.samples[i++ % city.samples.size()], 2, NavAreas::kAllAreas, hit);
  state.SetItemsProcessed(state.iterations());
  state.counters["found_%"] = 100.0 * found / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SamplePosition)->Unit(benchmark::kMicrosecond);

// One car pulling in and out: carve, re-carve on removal (each re-builds the tiles it covers).
void BM_ObstacleOnAndOff(benchmark::State& state) {
  City& city = TheCity();
  std::size_t i = 0;
  for (auto _ : state) {
    const Vec3 at = city.pairsAll[i++ % city.pairsAll.size()].first;
    // The point lies on the mesh surface, so lifting the centre by half the 1.5 m height stands
    // the box on it.
    const auto id = city.world.AddObstacle(NavObstacleDesc::Box(at + Vec3{0, 0.75f, 0}, {2, 1.5f, 4.5f}));
    city.world.UpdateObstacles();
    city.world.RemoveObstacle(id);
    // The removal is applied before the next iteration, so the shared city is left without the
    // extra car.
    city.world.UpdateObstacles();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObstacleOnAndOff)->Unit(benchmark::kMicrosecond);

}  // namespace
