// Path planning: around obstacles, to islands, over chosen areas, and the invalid cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NavFixtures.h"

using namespace eng;
using namespace navtest;

namespace {

// Both points lie on the centre line of the default Ground(), 3 m inside its x edges at -15 and
// 15. With nothing in between, the path is just its two ends.
constexpr Vec3 kFrom{-12, 0, 0};
constexpr Vec3 kTo{12, 0, 0};

// Needs a built world. A failing ASSERT leaves only this helper, so the calling test carries on
// after it.
void ExpectStraight(NavMeshWorld& world) {
  NavPath path;
  ASSERT_TRUE(world.CalculatePath(kFrom, kTo, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete);
  EXPECT_EQ(path.Corners.size(), 2u) << Describe(path);
}

// The name becomes part of the test's name through the generator below, so it has to be unique and
// hold only letters, digits or underscores.
struct ObstacleCase {
  const char* name;
  NavObstacleDesc desc;
};
// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const ObstacleCase& c, std::ostream* os) { *os << c.name; }

// The shape grown by `margin` in plan.
NavObstacleDesc Grown(NavObstacleDesc d, float margin) {
  // Box extents and cylinder radius both grow, so the caller need not know the shape. Height stays
  // as it is. A box 2 m wide grown by 0.1 goes from a half extent of 1 to 1.1.
  d.HalfExtents.x += margin;
  d.HalfExtents.z += margin;
  d.Radius += margin;
  return d;
}

class PathAroundObstacle : public ::testing::TestWithParam<ObstacleCase> {};

// The straight path before and after is the control: the extra corners must come from the
// obstacle, and removing it must give the mesh back. Queries follow each change directly, so a
// change has to show in the very next path.
TEST_P(PathAroundObstacle, GoesAroundWhileOnAndStraightWhenOff) {
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(), TestSettings())) << world.LastError();
  ExpectStraight(world);

  const NavObstacleDesc& obstacle = GetParam().desc;
  const auto id = world.AddObstacle(obstacle);
  ASSERT_NE(id, 0u);
  NavPath path;
  ASSERT_TRUE(world.CalculatePath(kFrom, kTo, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete) << Describe(path);
  ASSERT_GT(path.Corners.size(), 2u) << Describe(path);
  EXPECT_LT(Vec3::Distance(path.Corners.front(), kFrom), 0.2f);
  EXPECT_LT(Vec3::Distance(path.Corners.back(), kTo), 0.2f);
  // Neither a corner nor any point between corners comes near the obstacle: the carving
  // keeps the agent's radius (0.3 m) clear, less the mesh's outline tolerance.
  const NavObstacleDesc clearance = Grown(obstacle, 0.1f);
  // Checking corners alone would miss a segment that cuts through the shape between two good
  // corners, hence a probe about every 5 cm.
  for (Vec3 p : Along(path, 0.05f)) {
    // The path runs on the ground, at the very bottom of these shapes. Lifting the probe to the
    // centre's height makes Contains decide in plan only.
    p.y = obstacle.Center.y;
    ASSERT_FALSE(clearance.Contains(p)) << "(" << p.x << ", " << p.z << ") on " << Describe(path);
  }

  ASSERT_TRUE(world.RemoveObstacle(id));
  ExpectStraight(world);
}

// Each shape lies across z = 0 and still leaves a way round. WideBox covers z from -4.5 to 4.5, so
// 1.5 m of ground remains on each side, 0.9 m after the agent's radius is taken off both edges.
// WideTurnedBox reaches to about z = -5.6, too near that edge to pass, so its path has to take the
// other side.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PathAroundObstacle,
    ::testing::Values(ObstacleCase{"Box", NavObstacleDesc::Box({0, 0.5f, 0}, {2, 1, 2})},
                      ObstacleCase{"TurnedBox", NavObstacleDesc::Box({0, 0.5f, 0.5f}, {5, 1, 1}, 60)},
                      ObstacleCase{"Cylinder", NavObstacleDesc::Cylinder({0, 1, 0}, 1.0f, 2.0f)},
                      // Wider than a 4.8 m tile: carved in pieces.
                      ObstacleCase{"WideBox", NavObstacleDesc::Box({0.5f, 1, 0}, {3, 2, 9})},
                      ObstacleCase{"WideTurnedBox", NavObstacleDesc::Box({0, 1, -1}, {9, 2, 2}, 75)},
                      ObstacleCase{"WideCylinder", NavObstacleDesc::Cylinder({0, 1, 0}, 4.0f, 2.0f)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavPath, WallAcrossManyTilesIsFullyCarvedSoTheFarSideIsOnlyPartiallyReachable) {
  // 30 m long: 7 tile rows times 2 columns, more tiles than one tile-cache obstacle tracks.
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(15, 15), TestSettings())) << world.LastError();
  // At 31 m the wall overhangs the 30 m ground by half a metre at each end, so there is no way
  // round it.
  world.AddObstacle(NavObstacleDesc::Box({0, 1, 0}, {1, 2, 31}));
  NavPath path;
  // A partial path still returns true; only the status tells it from a complete one.
  ASSERT_TRUE(world.CalculatePath({-10, 0, 3}, {10, 0, 3}, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Partial) << Describe(path);
  // The wall's near face is at x = -0.5. A corner beyond it would mean that some tile along the
  // wall was left uncarved.
  for (const Vec3& c : path.Corners) EXPECT_LT(c.x, -0.5f) << Describe(path);
}

TEST(NavPath, ObstaclesSurviveARebuildAndCarveTheNewMesh) {
  NavMeshWorld world;
  // Added before there is any mesh, so the world has to remember the obstacle and carve it when
  // Build runs.
  const auto id = world.AddObstacle(NavObstacleDesc::Box({0, 0.5f, 0}, {2, 1, 2}));
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  NavPath path;
  // The result can go unchecked: an invalid path has no corners and would fail the count that
  // follows.
  world.CalculatePath(kFrom, kTo, NavAreas::kAllAreas, path);
  EXPECT_GT(path.Corners.size(), 2u) << Describe(path);
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  world.CalculatePath(kFrom, kTo, NavAreas::kAllAreas, path);
  EXPECT_GT(path.Corners.size(), 2u) << Describe(path);
  // The box now covers z from 3.5 to 5.5. Even with the agent's radius the carving stops near z =
  // 3.2, well clear of the line at z = 0. The id from before both builds must still work.
  world.MoveObstacle(id, NavObstacleDesc::Box({0, 0.5f, 4.5f}, {2, 1, 2}));  // off the line
  ExpectStraight(world);
}

// A gap of 5 m separates the two quads. Both ends are on the mesh, so the search is valid but
// cannot finish, and it has to stop where the mainland comes closest to the goal.
TEST(NavPath, PathToAnIslandIsPartialAndEndsAtTheClosestReachablePoint) {
  NavMeshWorld world;
  NavMeshSources src;
  src.AddQuad({-7.5f, 0, 0}, {15, 12});  // mainland: x in [-15, 0]
  src.AddQuad({7.5f, 0, 0}, {5, 6});     // island: x in [5, 10]
  ASSERT_TRUE(world.Build(src, TestSettings()));
  NavPath path;
  ASSERT_TRUE(world.CalculatePath({-10, 0, 0}, {7.5f, 0, 0}, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Partial);
  ASSERT_GE(path.Corners.size(), 2u);
  const Vec3 end = path.Corners.back();
  EXPECT_NEAR(end.x, -0.3f, 0.3f) << Describe(path);  // the mainland's edge less the agent radius
  EXPECT_NEAR(end.z, 0.0f, 0.3f) << Describe(path);
  // Within the island the same search is complete.
  ASSERT_TRUE(world.CalculatePath({6, 0, -2}, {9, 0, 2}, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete);
}

// The mask and the road's cost are separate ways to keep a path off the road, so the expected
// outcome is a field of its own rather than being read from sidewalkOnly.
struct AreaCase {
  const char* name;
  bool sidewalkOnly;
  float roadCost;
  bool expectSidewalkOnly;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class StreetPaths : public ::testing::TestWithParam<AreaCase> {};

TEST_P(StreetPaths, StayOnSidewalksOnlyWhenTheMaskOrTheCostsSaySo) {
  Street street;
  const AreaCase& c = GetParam();
  // The street is already built here: costs have to take effect at query time, without a rebuild.
  ASSERT_TRUE(street.world.Areas().SetCost(street.road, c.roadCost));
  const std::uint32_t mask = c.sidewalkOnly ? street.world.Areas().MaskOf("Sidewalk") : NavAreas::kAllAreas;
  NavPath path;
  // Straight across is 11 m, 8 m of it road; round by the top is nearly 60 m. With the sidewalk at
  // cost 1 and the road at 20, crossing costs about 3 + 8 * 20 = 163, so the detour wins. With
  // both at 1 the crossing wins.
  ASSERT_TRUE(street.world.CalculatePath({-5.5f, 0.15f, -15}, {5.5f, 0.15f, -15}, mask, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete) << Describe(path);
  ASSERT_GE(path.Corners.size(), 2u);
  bool crossedRoad = false;
  for (std::size_t i = 0; i < path.Corners.size(); ++i) {
    // A straight crossing has both corners on sidewalks, so the road shows up only at the points
    // between them.
    std::vector<Vec3> probes{path.Corners[i]};
    if (i + 1 < path.Corners.size())
      for (float t : {0.25f, 0.5f, 0.75f}) probes.push_back(Vec3::Lerp(path.Corners[i], path.Corners[i + 1], t));
    for (const Vec3& p : probes) {
      NavHit hit;
      // Sampled with every area allowed, whatever mask the path used; otherwise a probe on the
      // road could snap to a sidewalk or find nothing. The 0.5 m also covers probes whose
      // interpolated height is a little off the surface.
      ASSERT_TRUE(street.world.SamplePosition(p, 0.5f, NavAreas::kAllAreas, hit)) << Describe(path);
      if (c.expectSidewalkOnly) {
        EXPECT_EQ(hit.Area, street.sidewalk) << "(" << p.x << ", " << p.z << ") on " << Describe(path);
      }
      crossedRoad = crossedRoad || hit.Area == street.road;
    }
  }
  if (c.expectSidewalkOnly) {
    EXPECT_GT(path.Corners.size(), 2u) << Describe(path);
    EXPECT_GT(path.Length(), 40.0f);  // up one sidewalk, across the top, down the other
  } else {
    EXPECT_TRUE(crossedRoad) << Describe(path);
    EXPECT_EQ(path.Corners.size(), 2u) << Describe(path);
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, StreetPaths,
                         ::testing::Values(AreaCase{"SidewalkMask", true, 1.0f, true},
                                           AreaCase{"AllAreas", false, 1.0f, false},
                                           AreaCase{"AllAreasDearRoad", false, 20.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NavPath, SidewalkPathFromTheRoadSnapsOntoTheNearestSidewalk) {
  Street street;
  NavPath path;
  // Standing on the road 1 m from the kerb: the start snaps onto the sidewalk beside it.
  ASSERT_TRUE(street.world.CalculatePath({-3, 0, -15}, {-5.5f, 0.15f, 0}, street.world.Areas().MaskOf("Sidewalk"),
                                         path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete);
  // The sidewalk begins at x = -4, so the start has to move from -3 to there; 0.01 m is left for
  // rounding.
  EXPECT_LE(path.Corners.front().x, -3.99f) << Describe(path);
}

TEST(NavPath, InvalidWhenAPointIsOffTheMeshOrNothingMayBeCrossed) {
  NavMeshWorld world;
  const int grass = world.Areas().Define("Grass");  // defined, but no surface uses it
  NavPath path;
  EXPECT_FALSE(world.CalculatePath(kFrom, kTo, NavAreas::kAllAreas, path)) << "no mesh yet";
  EXPECT_EQ(path.Status, NavPathStatus::Invalid);
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The last three cases allow nothing for different reasons: a mask of 0, a valid bit that no
  // surface carries, and an unknown name, whose mask is 0 as well.
  struct Case {
    const char* name;
    Vec3 from, to;
    std::uint32_t mask;
  } cases[] = {
      {"start far off", {100, 0, 100}, kTo, NavAreas::kAllAreas},
      {"end far off", kFrom, {300, 0, 0}, NavAreas::kAllAreas},
      {"end high above", kFrom, {0, 50, 0}, NavAreas::kAllAreas},
      {"not a number", {nan, 0, 0}, kTo, NavAreas::kAllAreas},
      {"empty mask", kFrom, kTo, 0},
      {"area without surface", kFrom, kTo, NavAreas::MaskOf(grass)},
      {"unknown area", kFrom, kTo, world.Areas().MaskOf("Lava")},
  };
  for (const Case& c : cases) {
    path.Corners.push_back({1, 2, 3});  // stale content must go
    // Set to Complete so that a call which returns early without touching the status is caught.
    path.Status = NavPathStatus::Complete;
    EXPECT_FALSE(world.CalculatePath(c.from, c.to, c.mask, path)) << c.name;
    EXPECT_EQ(path.Status, NavPathStatus::Invalid) << c.name;
    EXPECT_TRUE(path.Corners.empty()) << c.name;
  }
}

TEST(NavPath, ClimbsARampOntoADeckAndStillWalksTheGroundBeneathIt) {
  NavMeshWorld world;
  NavMeshSources src;
  src.AddQuad({0, 0, 0}, {24, 20});
  // 2.5 m of headroom is more than the agent's 1.8 m, so the ground below the deck stays walkable.
  src.AddBox({5, 2.75f, 0}, {6, 0.5f, 6});  // deck top at y = 3, x in [2, 8], 2.5 m over the ground
  // Rises 3 m over 8 m, about 21 degrees, and ends exactly at the deck's edge. The triangles are
  // wound so that their normals point up.
  const Vec3 ramp[4] = {{-6, 0, -1.5f}, {-6, 0, 1.5f}, {2, 3, 1.5f}, {2, 3, -1.5f}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  src.AddTriangles(ramp, idx);
  ASSERT_TRUE(world.Build(src, TestSettings())) << world.LastError();
  NavPath path;
  ASSERT_TRUE(world.CalculatePath({-9, 0, 6}, {6, 3, 0}, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete) << Describe(path);
  EXPECT_NEAR(path.Corners.back().y, 3.0f, 0.25f);
  // Same x and z as before with only the height changed, so the height of the end point must
  // choose the floor.
  ASSERT_TRUE(world.CalculatePath({-9, 0, 6}, {6, 0, 0}, NavAreas::kAllAreas, path));
  EXPECT_EQ(path.Status, NavPathStatus::Complete) << Describe(path);
  EXPECT_NEAR(path.Corners.back().y, 0.0f, 0.25f) << "the point under the deck is on the ground";
  // A tile column holding both deck and ground needs a layer for each, so there must be more
  // layers than columns.
  EXPECT_GE(world.Stats().TileLayers, world.Stats().TileColumns + 1) << "the deck's tiles hold two floors";
}

TEST(NavPath, StepsAndSlopesFollowTheAgentLimits) {
  // MaxClimb 0.4 m and MaxSlope 45 degrees (TestSettings): a platform 6 m east of the start,
  // reached by a step, or by a ramp 3 m long rising to the platform's height.
  struct Case {
    const char* name;
    float height;
    bool ramp;
    NavPathStatus expected;
  } cases[] = {
      {"step of 0.3 m", 0.3f, false, NavPathStatus::Complete},
      {"step of 0.6 m", 0.6f, false, NavPathStatus::Partial},
      {"ramp of 30 degrees", 3 * std::tan(30 * kDeg2Rad), true, NavPathStatus::Complete},
      {"ramp of 55 degrees", 3 * std::tan(55 * kDeg2Rad), true, NavPathStatus::Partial},
  };
  // The steps lie on either side of the 0.4 m climb limit, the ramps on either side of 45 degrees.
  // The ramps rise about 1.73 m and 4.28 m, too high to be climbed as a step.
  for (const Case& c : cases) {
    NavMeshWorld world;
    NavMeshSources src;
    src.AddQuad({-4, 0, 0}, {8, 6});  // x in [-8, 0]
    // Without a ramp the platform touches the ground's edge at x = 0; with one it moves back by
    // the ramp's 3 m.
    const float x0 = c.ramp ? 3.0f : 0.0f;
    src.AddBox({x0 + 4, c.height * 0.5f, 0}, {8, c.height, 6});  // platform from x0 to x0 + 8
    if (c.ramp) {
      const Vec3 ramp[4] = {{0, 0, -3}, {0, 0, 3}, {3, c.height, 3}, {3, c.height, -3}};
      src.AddTriangles(ramp, std::vector<int>{0, 1, 2, 0, 2, 3});
    }
    ASSERT_TRUE(world.Build(src, TestSettings())) << c.name;
    NavPath path;
    // The goal is well inside the platform, which has its own mesh in every case. An unreachable
    // platform therefore gives Partial, not Invalid.
    world.CalculatePath({-6, 0, 0}, {x0 + 5, c.height, 0}, NavAreas::kAllAreas, path);
    EXPECT_EQ(path.Status, c.expected) << c.name << ": " << Describe(path);
  }
}

}  // namespace
