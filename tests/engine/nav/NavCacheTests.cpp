// The navigation mesh's cache file: loaded when it holds the mesh of the same sources,
// rebuilt and replaced when it is missing, stale or damaged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "NavFixtures.h"
#include "engine/core/Log.h"

using namespace eng;
using namespace navtest;

namespace {

using Outcome = NavMeshWorld::CacheOutcome;

// Owns one cache file path for the length of a test. The process id and test name in it keep
// parallel runs and other tests apart. It must be created inside a running test, because
// current_test_info returns null outside one.
struct CacheFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("navcache-test-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  ~CacheFile() { std::filesystem::remove(path); }
  std::vector<char> Bytes() const {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Write(const std::vector<char>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

// Ground with a wall across most of it: paths bend round its end.
NavMeshSources Level(float wallX = 0) {
  NavMeshSources src = Ground();
  // Moving wallX gives sources that differ only in where the wall stands, which is enough to make
  // an older cache file stale.
  src.AddBox({wallX, 1, -1.5f}, {0.4f, 2, 9});
  return src;
}

// What the mesh answers at a few places: paths round the wall and nearest points.
std::vector<Vec3> Answers(NavMeshWorld& world) {
  std::vector<Vec3> out;
  const Vec3 pairs[][2] = {{{-12, 0, -4}, {12, 0, -4}}, {{-3, 0, 5}, {9, 0, -5}}, {{13, 0, 0}, {-13, 0, 3}}};
  for (const auto& p : pairs) {
    NavPath path;
    EXPECT_TRUE(world.CalculatePath(p[0], p[1], NavAreas::kAllAreas, path));
    out.insert(out.end(), path.Corners.begin(), path.Corners.end());
  }
  for (Vec3 q : {Vec3(0.1f, 0.5f, 0), Vec3(14.9f, 0, 5.9f), Vec3(-2, 3, 1)}) {
    NavHit hit;
    // A miss adds nothing, so a point found by one mesh and not by the other changes the length of
    // the list and fails the comparison.
    if (world.SamplePosition(q, 3, NavAreas::kAllAreas, hit)) out.push_back(hit.Position);
  }
  return out;
}

TEST(NavCache, ALoadedMeshAnswersAsTheBuiltOneAndStaleSourcesRebuildIt) {
  CacheFile file;
  NavMeshWorld built;
  // There is no file yet, so this call builds the mesh and also writes the file that the next
  // world loads.
  ASSERT_TRUE(built.BuildCached(Level(), TestSettings(), file.path.string())) << built.LastError();
  EXPECT_EQ(built.LastCache(), Outcome::BuiltNoFile);
  ASSERT_TRUE(std::filesystem::exists(file.path));

  // A separate world has nothing in memory from the first build, so the mesh can only come from
  // the file.
  NavMeshWorld loaded;
  ASSERT_TRUE(loaded.BuildCached(Level(), TestSettings(), file.path.string())) << loaded.LastError();
  EXPECT_EQ(loaded.LastCache(), Outcome::Loaded);
  EXPECT_EQ(loaded.Stats().Polygons, built.Stats().Polygons);
  EXPECT_EQ(loaded.Stats().TileLayers, built.Stats().TileLayers);
  EXPECT_EQ(Answers(loaded), Answers(built));

  // Obstacles carve a loaded mesh as a built one, from the layers it keeps.
  const auto id = loaded.AddObstacle(NavObstacleDesc::Box({8, 0.5f, 0}, {1, 1, 12}));
  ASSERT_NE(id, 0u);
  NavPath blocked;
  // The box is 12 long in z and cuts the ground between x = 12 and the target. The call still
  // succeeds, but the path is only Partial.
  ASSERT_TRUE(loaded.CalculatePath({12, 0, 0}, {-12, 0, -4}, NavAreas::kAllAreas, blocked));
  EXPECT_EQ(blocked.Status, NavPathStatus::Partial) << Describe(blocked);

  // Other sources, other settings: rebuilt from them and the file replaced.
  NavMeshWorld moved;
  ASSERT_TRUE(moved.BuildCached(Level(5), TestSettings(), file.path.string()));
  EXPECT_EQ(moved.LastCache(), Outcome::BuiltStale);
  NavMeshBuildSettings wider = TestSettings();
  // Only the agent radius differs from the last build, so this shows that the settings are part of
  // what a file must match, not just the sources.
  wider.AgentRadius = 0.45f;
  NavMeshWorld fatter;
  ASSERT_TRUE(fatter.BuildCached(Level(5), wider, file.path.string()));
  EXPECT_EQ(fatter.LastCache(), Outcome::BuiltStale);
  // Loading here proves that the stale file was replaced by the last build and not merely ignored.
  NavMeshWorld again;
  ASSERT_TRUE(again.BuildCached(Level(5), wider, file.path.string()));
  EXPECT_EQ(again.LastCache(), Outcome::Loaded);
  EXPECT_EQ(Answers(again), Answers(fatter));
}

TEST(NavCache, ADamagedFileIsRebuiltAndReplaced) {
  CacheFile file;
  NavMeshWorld first;
  ASSERT_TRUE(first.BuildCached(Level(), TestSettings(), file.path.string()));
  const std::vector<char> good = file.Bytes();
  // The damages below cut at byte 20, change byte 20 and drop the last 37 bytes, so the file must
  // be long enough for each of them.
  ASSERT_GT(good.size(), 100u);
  // The reference is built without any cache file. Answers are kept as raw bytes so that the later
  // comparison is bit for bit, whatever tolerance Vec3 comparison may have.
  const std::vector<char> reference = [&] {
    NavMeshWorld w;
    w.Build(Level(), TestSettings());
    std::vector<char> v;
    // &p to &p + 1 spans the bytes of exactly one Vec3.
    for (const Vec3& p : Answers(w)) v.insert(v.end(), reinterpret_cast<const char*>(&p), reinterpret_cast<const char*>(&p + 1));
    return v;
  }();
  struct Damage {
    const char* name;
    // The bytes are taken by value, so each damage starts from its own copy and good stays intact.
    std::function<std::vector<char>(std::vector<char>)> apply;
  };
  // The cases cover a file that is too short, altered or too long. XOR with a non-zero value is
  // sure to change the byte. In the last case the original bytes are all still there, and the 16
  // extra ones alone must make the file count as damaged.
  const Damage damages[] = {
      {"empty", [](std::vector<char>) { return std::vector<char>{}; }},
      {"cut in the header", [](std::vector<char> b) { return std::vector<char>(b.begin(), b.begin() + 20); }},
      {"cut in a tile", [](std::vector<char> b) { return std::vector<char>(b.begin(), b.end() - 37); }},
      {"a byte flipped in a tile", [](std::vector<char> b) { b[b.size() / 2] ^= 0x5a; return b; }},
      {"a bigger size in the header", [](std::vector<char> b) { b[20] ^= 0x01; return b; }},
      {"another magic", [](std::vector<char> b) { b[0] = 'X'; return b; }},
      {"bytes after the end", [](std::vector<char> b) { b.insert(b.end(), 16, 0); return b; }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    file.Write(d.apply(good));
    NavMeshWorld world;
    ASSERT_TRUE(world.BuildCached(Level(), TestSettings(), file.path.string())) << world.LastError();
    // Damage is reported apart from BuiltStale, although both lead to a rebuild.
    EXPECT_EQ(world.LastCache(), Outcome::BuiltDamaged);
    std::vector<char> answers;
    for (const Vec3& p : Answers(world))
      answers.insert(answers.end(), reinterpret_cast<const char*>(&p), reinterpret_cast<const char*>(&p + 1));
    EXPECT_EQ(answers, reference);
    // Equality with the first file also needs the build to be repeatable: the same sources and
    // settings must give the same bytes.
    EXPECT_EQ(file.Bytes(), good);  // written again, whole
  }
}

TEST(NavCache, AnUnwritableFileIsLoggedAndTheBuildStands) {
  LogCapture log;
  NavMeshWorld world;
  // /proc does not let new folders be made, so the write fails even for root. The build must still
  // return true, with one error logged.
  ASSERT_TRUE(world.BuildCached(Level(), TestSettings(), "/proc/no-such-folder/nav.cache"));
  EXPECT_TRUE(world.IsBuilt());
  EXPECT_EQ(log.Count(LogKind::Error), 1);
  // No file named: built as ever.
  NavMeshWorld plain;
  ASSERT_TRUE(plain.BuildCached(Level(), TestSettings(), ""));
  EXPECT_EQ(plain.LastCache(), Outcome::None);
}

}  // namespace
