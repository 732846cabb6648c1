// Point and ray queries, the area registry, geometry input and build errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NavFixtures.h"
#include "engine/core/Log.h"

using namespace eng;
using namespace navtest;

namespace {

// The distance limit counts in all three dimensions: a point 1 m above the ground is found within
// 2 m but not within 0.5 m. Past the edge, 17 - 14.7 = 2.3 m is found within 3 m but not within 2
// m.
TEST(NavSample, FindsTheNearestPointWithinTheDistance) {
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  struct Case {
    const char* name;
    Vec3 point;
    float maxDistance;
    bool found;
    Vec3 expected;
    float distance;
  } cases[] = {
      {"above the ground", {2, 1, 1}, 2, true, {2, 0, 1}, 1},
      {"above, too far", {2, 1, 1}, 0.5f, false, {}, 0},
      // The mesh ends the agent's radius inside the ground's edge (x = 15).
      {"beyond the edge", {17, 0, 0}, 3, true, {14.7f, 0, 0}, 2.3f},
      {"beyond the edge, too far", {17, 0, 0}, 2, false, {}, 0},
      {"on the mesh", {-3, 0, 2}, 0.1f, true, {-3, 0, 2}, 0},
      // A search box reaching far past the mesh is cut to it (it would otherwise walk
      // millions of empty tile slots).
      {"far away, huge distance", {5000, 0, 0}, 1e7f, true, {14.7f, 0, 0}, 4985.3f},
  };
  for (const Case& c : cases) {
    NavHit hit;
    EXPECT_EQ(world.SamplePosition(c.point, c.maxDistance, NavAreas::kAllAreas, hit), c.found) << c.name;
    EXPECT_EQ(hit.Hit, c.found) << c.name;
    // After a miss only the Hit flag is checked; the other fields carry no promise here.
    if (!c.found) continue;
    EXPECT_LT(Vec3::Distance(hit.Position, c.expected), 0.2f) << c.name;
    // The tolerance grows with the distance to allow for float rounding: at 4985.3 m it is 0.2 +
    // 0.05.
    EXPECT_NEAR(hit.Distance, c.distance, 0.2f + c.distance * 1e-5f) << c.name;
    // Ties the two outputs together: the distance must be measured from the point as given to the
    // position returned, not from a point already cut to the mesh.
    EXPECT_NEAR(hit.Distance, Vec3::Distance(hit.Position, c.point), 1e-3f) << c.name;
    EXPECT_EQ(hit.Area, NavAreas::kWalkable) << c.name;
  }
}

TEST(NavSample, RespectsTheAreaMask) {
  Street street;
  NavAreas& areas = street.world.Areas();
  NavHit hit;
  // Mid-road: the nearest sidewalk is 4 m away on either side.
  ASSERT_TRUE(street.world.SamplePosition({0, 0, -15}, 10, areas.MaskOf("Sidewalk"), hit));
  EXPECT_EQ(hit.Area, street.sidewalk);
  // Both sidewalks are equally near, so either side is right. The border is expected at 4.0 and
  // not 4.3: the agent's radius is taken off at the mesh's outer edges, not where one area meets
  // another.
  EXPECT_NEAR(std::fabs(hit.Position.x), 4.0f, 0.2f);
  EXPECT_NEAR(hit.Distance, 4.0f, 0.25f);
  // A reach of 3 m ends 1 m short of both sidewalks. The road under the point must not be returned
  // in their place.
  EXPECT_FALSE(street.world.SamplePosition({0, 0, -15}, 3, areas.MaskOf("Sidewalk"), hit));
  ASSERT_TRUE(street.world.SamplePosition({0, 0, -15}, 1, areas.MaskOf("Road"), hit));
  EXPECT_EQ(hit.Area, street.road);
  // The point is on the road itself; the slack allows for a mesh surface about one 0.1 m cell off
  // the true height.
  EXPECT_LT(hit.Distance, 0.15f);
  ASSERT_TRUE(street.world.SamplePosition({-5.5f, 0.15f, 0}, 1, NavAreas::kAllAreas, hit));
  EXPECT_EQ(hit.Area, street.sidewalk);
  EXPECT_FALSE(street.world.SamplePosition({0, 0, -15}, 10, 0, hit)) << "an empty mask finds nothing";
}

// Raycast returns true when something stops the ray and false when it reaches its end, in which
// case the hit position is that end.
TEST(NavRaycast, StopsAtAnObstacleAndRunsFreeInTheOpen) {
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  NavHit hit;
  EXPECT_FALSE(world.Raycast({-10, 0, 0}, {10, 0, 0}, NavAreas::kAllAreas, hit));
  EXPECT_LT(Vec3::Distance(hit.Position, {10, 0, 0}), 0.2f);
  world.AddObstacle(NavObstacleDesc::Box({0, 0.5f, 0}, {2, 1, 2}));
  ASSERT_TRUE(world.Raycast({-10, 0, 0}, {10, 0, 0}, NavAreas::kAllAreas, hit));
  EXPECT_NEAR(hit.Position.x, -1.3f, 0.25f);  // the box's face less the agent radius
  // The normal points away from the box, back towards the ray's start.
  EXPECT_NEAR(hit.Normal.x, -1.0f, 0.05f);
  // From x = -10 to the carved edge at -1.3 is 8.7 m.
  EXPECT_NEAR(hit.Distance, 8.7f, 0.25f);
  // A ray that cannot start counts as blocked, so a false result can be read as a clear line.
  EXPECT_TRUE(world.Raycast({100, 0, 0}, {10, 0, 0}, NavAreas::kAllAreas, hit)) << "starting off the mesh";
}

TEST(NavClosestEdge, FindsTheNearestBoundary) {
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  NavHit hit;
  // The carved edge at z = 5.7 is 2.7 m away; the opposite one is 8.7 m off and the x edges
  // further still, so only one answer is right.
  ASSERT_TRUE(world.FindClosestEdge({0, 0, 3}, NavAreas::kAllAreas, hit));
  EXPECT_NEAR(hit.Distance, 2.7f, 0.2f);  // z = 6 less the radius
  EXPECT_NEAR(hit.Position.z, 5.7f, 0.2f);
  EXPECT_NEAR(hit.Normal.z, -1.0f, 0.05f) << "pointing back into the mesh";
  // The last argument limits the search. From the centre the nearest edge is 5.7 m away.
  EXPECT_FALSE(world.FindClosestEdge({0, 0, 0}, NavAreas::kAllAreas, hit, 1.0f)) << "no edge within 1 m";
}

TEST(NavAreas, NamesMasksAndCosts) {
  NavAreas areas;
  EXPECT_EQ(areas.GetAreaFromName("Walkable"), NavAreas::kWalkable);
  EXPECT_EQ(areas.GetAreaFromName("Not Walkable"), NavAreas::kNotWalkable);
  EXPECT_EQ(areas.GetAreaFromName("Sidewalk"), -1);
  const int sidewalk = areas.Define("Sidewalk");
  const int road = areas.Define("Road", 3);
  // The two built-in areas come first, so the first defined one gets id 2. Ids double as bit
  // positions in the masks below.
  EXPECT_EQ(sidewalk, 2);
  EXPECT_EQ(road, 3);
  // A repeated Define keeps the id but takes over the new cost, as the next check shows.
  EXPECT_EQ(areas.Define("Sidewalk", 2), sidewalk) << "defining again finds the same area";
  EXPECT_FLOAT_EQ(areas.Cost(sidewalk), 2);
  EXPECT_EQ(areas.MaskOf("Sidewalk"), 1u << 2);
  EXPECT_EQ(areas.MaskOf({"Sidewalk", "Road"}), (1u << 2) | (1u << 3));
  // -1 is what a failed name lookup gives. Its mask is 0, so an unknown name matches nothing
  // instead of some other area.
  EXPECT_EQ(NavAreas::MaskOf(-1), 0u);
  EXPECT_EQ(areas.MaskOf("Lava"), 0u);
  EXPECT_EQ(areas.Name(road), "Road");
  EXPECT_EQ(areas.Name(99), "");

  LogCapture log;
  EXPECT_EQ(areas.Define(""), -1);
  EXPECT_EQ(areas.Define("Ice", 0.5f), -1) << "costs under 1 break path planning";
  EXPECT_FALSE(areas.SetCost(road, 0.2f));
  EXPECT_FALSE(areas.SetCost(42, 2));
  while (areas.Count() < NavAreas::kMaxAreas) ASSERT_GE(areas.Define("Area" + std::to_string(areas.Count())), 0);
  // The loop above has filled the registry up to kMaxAreas, so even a new and valid name must be
  // refused.
  EXPECT_EQ(areas.Define("OneTooMany"), -1);
  // Five calls were refused since the capture began; the test only insists that at least three
  // were logged.
  EXPECT_GE(log.Count(LogKind::Error), 3);
}

TEST(NavSources, RefuseBadInputWholeAndKeepWhatWasThere) {
  NavMeshSources src;
  ASSERT_TRUE(src.AddQuad({0, 0, 0}, {4, 4}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A valid triangle, so the calls using it can fail only because of their indices or area.
  const Vec3 verts[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const Vec3 badVerts[3] = {{0, 0, 0}, {0, nan, 1}, {1, 0, 0}};
  LogCapture log;
  // In turn: an index past the last vertex, a negative index, a count that is not a multiple of
  // three, a vertex that is not a number, an area id past the end, and a volume without width.
  EXPECT_FALSE(src.AddTriangles(verts, std::vector<int>{0, 1, 3}));
  EXPECT_FALSE(src.AddTriangles(verts, std::vector<int>{0, 1, -1}));
  EXPECT_FALSE(src.AddTriangles(verts, std::vector<int>{0, 1}));
  EXPECT_FALSE(src.AddTriangles(badVerts, std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(src.AddTriangles(verts, std::vector<int>{0, 1, 2}, NavAreas::kMaxAreas));
  EXPECT_FALSE(src.MarkArea({0, 0, 0}, {0, 1, 1}, 0));
  // Exactly one error for each refused call.
  EXPECT_EQ(log.Count(LogKind::Error), 6);
  // Only the first quad may remain, with 2 triangles and 4 vertices. A refused call that had
  // already copied its 3 vertices would show up as 7.
  EXPECT_EQ(src.TriangleCount(), 2u);
  EXPECT_EQ(src.Vertices().size(), 4u);
  EXPECT_TRUE(src.Volumes().empty());
}

TEST(NavBuild, ErrorsKeepThePreviousMesh) {
  NavMeshWorld world;
  ASSERT_TRUE(world.Build(Ground(), TestSettings()));
  NavMeshSources undefinedArea = Ground();
  // The sources know nothing of a world's registry, so it falls to Build to notice the undefined
  // area.
  undefinedArea.AddQuad({0, 0, 20}, {4, 4}, 9);  // area 9 is not defined in this world
  NavMeshSources wallOnly;
  // Standing upright, the wall is valid geometry but offers nothing to walk on.
  const Vec3 wall[4] = {{0, 0, 0}, {0, 3, 0}, {4, 3, 0}, {4, 0, 0}};
  wallOnly.AddTriangles(wall, std::vector<int>{0, 1, 2, 0, 2, 3});
  NavMeshBuildSettings noHeight = TestSettings();
  noHeight.AgentHeight = 0;
  NavMeshBuildSettings hugeTiles = TestSettings();
  hugeTiles.TileSize = 300;
  NavMeshBuildSettings steep = TestSettings();
  steep.MaxSlope = 90;
  struct Case {
    const char* name;
    NavMeshSources sources;
    NavMeshBuildSettings settings;
  } cases[] = {
      {"no geometry", NavMeshSources{}, TestSettings()},
      {"undefined area", undefinedArea, TestSettings()},
      {"no walkable surface", wallOnly, TestSettings()},
      {"agent without height", Ground(), noHeight},
      {"tile too big", Ground(), hugeTiles},
      {"slope of 90", Ground(), steep},
  };
  // The cases share one world, so each also depends on the failed builds before it having left the
  // first mesh alone.
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(world.Build(c.sources, c.settings)) << c.name;
    EXPECT_FALSE(world.LastError().empty()) << c.name;
    EXPECT_EQ(log.Count(LogKind::Error), 1) << c.name;
    EXPECT_TRUE(world.IsBuilt()) << c.name;
    NavPath path;
    // IsBuilt alone could be a stale flag; a path across the old ground shows that the mesh still
    // answers queries.
    EXPECT_TRUE(world.CalculatePath({-12, 0, 0}, {12, 0, 0}, NavAreas::kAllAreas, path)) << c.name;
  }
}

// Tiles may finish in a different order with more threads, and that order must not show in the
// result.
TEST(NavBuild, SameGeometryGivesTheSameMeshWhateverTheThreadCount) {
  NavMeshSources src = Ground(20, 20);
  src.AddBox({3, 1, 3}, {4, 2, 6}, NavAreas::kNotWalkable);
  src.AddBox({-6, 0.1f, -4}, {5, 0.2f, 3});
  NavMeshBuildSettings one = TestSettings(), four = TestSettings();
  one.BuildThreads = 1;
  four.BuildThreads = 4;
  NavMeshWorld a, b;
  ASSERT_TRUE(a.Build(src, one));
  ASSERT_TRUE(b.Build(src, four));
  EXPECT_EQ(a.Stats().Polygons, b.Stats().Polygons);
  EXPECT_EQ(a.Stats().MeshBytes, b.Stats().MeshBytes);
  EXPECT_EQ(a.Stats().CacheBytes, b.Stats().CacheBytes);
  NavPath pa, pb;
  a.CalculatePath({-15, 0, -15}, {15, 0, 15}, NavAreas::kAllAreas, pa);
  b.CalculatePath({-15, 0, -15}, {15, 0, 15}, NavAreas::kAllAreas, pb);
  // Compared exactly, without a tolerance: both worlds must give identical corners, not merely
  // close ones.
  EXPECT_EQ(pa.Corners, pb.Corners);
}

TEST(NavBuild, ASurfaceOnTopKeepsItsAreaWhateverTheOrder) {
  // A kerbed sidewalk slab laid on the street plane, with the areas defined and the
  // geometry given in either order: the top surface decides.
  for (float kerb : {0.15f, 0.3f})
    for (bool sidewalkFirst : {true, false})
      for (bool slabFirst : {true, false}) {
        NavMeshWorld world;
        // Ids follow the order of definition: the sidewalk gets 2 and the road 3, or the other way
        // round. A build that let the higher or lower id win would fail in one of the two orders.
        const int sidewalk = sidewalkFirst ? world.Areas().Define("Sidewalk") : -1;
        const int road = world.Areas().Define("Road");
        // Holds the sidewalk's id in either order; the -1 above is never used as an area.
        const int walk = sidewalkFirst ? sidewalk : world.Areas().Define("Sidewalk");
        NavMeshSources src;
        if (!slabFirst) src.AddQuad({0, 0, 0}, {30, 30}, road);
        src.AddBox({0, kerb * 0.5f, 0}, {10, kerb, 10}, walk);
        if (slabFirst) src.AddQuad({0, 0, 0}, {30, 30}, road);
        ASSERT_TRUE(world.Build(src, TestSettings()));
        const std::string name = "kerb " + std::to_string(kerb) + (sidewalkFirst ? " sidewalk defined first" : "") +
                                 (slabFirst ? " slab given first" : "");
        NavHit hit;
        ASSERT_TRUE(world.SamplePosition({2, kerb, 1}, 0.2f, NavAreas::kAllAreas, hit)) << name;
        EXPECT_EQ(hit.Area, walk) << name;
        // The road plane also runs beneath the slab, so the height confirms that the hit is on
        // top. Both kerbs are below the 0.4 m climb limit.
        EXPECT_NEAR(hit.Position.y, kerb, 0.1f) << name;
        // The slab ends at x = 5, so this point is on bare road.
        ASSERT_TRUE(world.SamplePosition({10, 0, 1}, 0.2f, NavAreas::kAllAreas, hit)) << name;
        EXPECT_EQ(hit.Area, road) << name;
        NavPath path;
        EXPECT_TRUE(world.CalculatePath({10, 0, 10}, {0, kerb, 0}, NavAreas::kAllAreas, path)) << name;
        EXPECT_EQ(path.Status, NavPathStatus::Complete) << name << ": the kerb is climbed";
      }
}

TEST(NavBuild, SolidBoxesHoldNoFloorInside) {
  NavMeshWorld world;
  NavMeshSources src = Ground();
  src.AddBox({-6, 1.5f, 0}, {4, 3, 4}, NavAreas::kNotWalkable);  // a kiosk
  src.AddBox({6, 1.5f, 0}, {4, 3, 4}, NavAreas::kWalkable, Quat::Euler(0, 30, 0));  // a platform
  ASSERT_TRUE(world.Build(src, TestSettings()));
  NavHit hit;
  // The point is at the box's centre with its sides 2 m away, so a search of 1 m cannot reach the
  // ground outside. A hit could only be floor left inside the box.
  EXPECT_FALSE(world.SamplePosition({-6, 0, 0}, 1.0f, NavAreas::kAllAreas, hit)) << "inside the kiosk";
  EXPECT_FALSE(world.SamplePosition({6, 0, 0}, 1.0f, NavAreas::kAllAreas, hit)) << "inside the platform";
  ASSERT_TRUE(world.SamplePosition({6, 3, 0}, 0.2f, NavAreas::kAllAreas, hit)) << "on the platform";
  // The kiosk differs from the platform in its area: kNotWalkable leaves no mesh on the roof, and
  // the ground 3 m below is out of reach.
  EXPECT_FALSE(world.SamplePosition({-6, 3, 0}, 1.0f, NavAreas::kAllAreas, hit)) << "on the kiosk's roof";
}

TEST(NavBuild, AreaVolumesPaintAndCut) {
  NavMeshWorld world;
  const int sidewalk = world.Areas().Define("Sidewalk");
  NavMeshSources src = Ground();
  // Covers x from -10 to -6 across the whole depth of the ground. It adds no geometry and only
  // changes the area of the surface there.
  src.MarkArea({-8, 0, 0}, {4, 1, 12}, sidewalk);
  src.MarkArea({0, 0, 0}, {2, 1, 2}, NavAreas::kNotWalkable);  // a hole in the middle
  ASSERT_TRUE(world.Build(src, TestSettings()));
  NavHit hit;
  ASSERT_TRUE(world.SamplePosition({-8, 0, 3}, 0.2f, NavAreas::kAllAreas, hit));
  EXPECT_EQ(hit.Area, sidewalk);
  ASSERT_TRUE(world.SamplePosition({8, 0, 3}, 0.2f, NavAreas::kAllAreas, hit));
  EXPECT_EQ(hit.Area, NavAreas::kWalkable);
  // The hole reaches 1 m from the centre, so 0.9 m stays inside it even before the agent's radius
  // is added.
  EXPECT_FALSE(world.SamplePosition({0, 0, 0}, 0.9f, NavAreas::kAllAreas, hit)) << "inside the hole";
  ASSERT_TRUE(world.SamplePosition({0, 0, 0}, 2.0f, NavAreas::kAllAreas, hit));
  // The nearest mesh is expected at 1 + 0.3 = 1.3 m; 0.05 m is left for the outline's tolerance.
  EXPECT_GE(hit.Distance, 1.25f) << "the hole keeps the agent radius clear";
}

}  // namespace
