// Scene components: sources collected from objects, obstacles switched by their objects,
// and the agent that walks a path.
#include <gtest/gtest.h>

#include "NavFixtures.h"
#include "engine/core/Runtime.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshSource.h"

using namespace eng;
using namespace navtest;

namespace {

// A runtime whose scene holds the 30 x 12 ground as a source component.
struct Level {
  Runtime rt;
  // Bound from rt, so rt has to stay declared above it: members are initialised in the order of
  // declaration.
  NavMeshWorld& world = NavMeshWorld::Of(rt);

  Level() {
    rt.Build("ground", [](GameObject& go) {
      auto& s = go.AddComponent<NavMeshSource>();
      s.Shape = NavMeshSource::SourceShape::Quad;
      s.Size = {30, 0, 12};
    });
    // ASSERT_TRUE returns from the enclosing function and cannot be used in a constructor, so a
    // failed build is only recorded here.
    EXPECT_TRUE(world.BuildFromScene(rt, TestSettings())) << world.LastError();
  }

  NavMeshObstacle& AddObstacle(Vec3 position, Vec3 size = {2, 1, 2}) {
    GameObject& go = rt.Build("obstacle", [&](GameObject& o) {
      o.GetTransform().SetPosition(position);
      o.AddComponent<NavMeshObstacle>().Size = size;
    });
    return *go.GetComponent<NavMeshObstacle>();
  }

  // Counts the corners of a path that must be complete. Two corners are just the start and the
  // end, a straight line. More than two mean that the path bends round something. The default ends
  // lie on z = 0, through the middle of the ground.
  std::size_t Corners(Vec3 from = {-12, 0, 0}, Vec3 to = {12, 0, 0}) {
    NavPath path;
    world.CalculatePath(from, to, NavAreas::kAllAreas, path);
    EXPECT_EQ(path.Status, NavPathStatus::Complete) << Describe(path);
    return path.Corners.size();
  }
};

TEST(NavScene, BuildsFromSourceComponentsInWorldSpace) {
  Runtime rt;
  NavMeshWorld& world = NavMeshWorld::Of(rt);
  EXPECT_EQ(&world, &NavMeshWorld::Of(rt)) << "one world per runtime";
  const int sidewalk = world.Areas().Define("Sidewalk");
  rt.Build("plaza", [&](GameObject& go) {
    go.GetTransform().SetPosition({100, 2, 0});
    go.GetTransform().SetRotation(Quat::Euler(0, 90, 0));
    auto& s = go.AddComponent<NavMeshSource>();
    s.Shape = NavMeshSource::SourceShape::Quad;
    s.Size = {20, 0, 10};  // turned a quarter: 10 along x, 20 along z
    auto& v = go.AddComponent<NavMeshAreaVolume>();
    v.Center = {0, 0, 5};  // local +z is world +x after the turn
    v.Size = {20, 1, 4};
    v.Area = sidewalk;
  });
  rt.Build("kiosk", [](GameObject& go) {
    go.GetTransform().SetPosition({100, 3, -5});
    go.AddComponent<NavMeshSource>().Size = {2, 2, 2};  // a solid box on the plaza
    go.SetActive(false);  // inactive objects hand nothing over
  });
  ASSERT_TRUE(world.BuildFromScene(rt, TestSettings())) << world.LastError();
  NavHit hit;
  // The 20 m side reaches from z = -10 to 10, so -8 is on the mesh. At x = 100 the point is also
  // outside the volume and keeps the walkable area.
  ASSERT_TRUE(world.SamplePosition({100, 2, -8}, 0.2f, NavAreas::kAllAreas, hit)) << "20 m along z";
  EXPECT_EQ(hit.Area, NavAreas::kWalkable);
  // The 10 m side ends at x = 105, two metres short of this point and beyond the search distance
  // of 1.
  EXPECT_FALSE(world.SamplePosition({107, 2, 0}, 1.0f, NavAreas::kAllAreas, hit)) << "only 10 m along x";
  // The volume's centre lands at x = 105, and its size of 4 covers x from 103 to 107, so 104 is
  // inside it.
  ASSERT_TRUE(world.SamplePosition({104, 2, 0}, 0.2f, NavAreas::kAllAreas, hit));
  EXPECT_EQ(hit.Area, sidewalk) << "the volume turned with its object";
  // An active kiosk, 2 m wide, would stand on this very spot and leave no mesh within 0.2 m.
  ASSERT_TRUE(world.SamplePosition({100, 2, -5}, 0.2f, NavAreas::kAllAreas, hit)) << "the inactive kiosk";
}

TEST(NavScene, ObstacleComponentCarvesWhileEnabledAndFollowsItsObject) {
  Level level;
  EXPECT_EQ(level.Corners(), 2u);
  // The obstacle sits at the origin, right on the default path, so carving shows as extra corners.
  NavMeshObstacle& obstacle = level.AddObstacle({0, 0.5f, 0});
  EXPECT_TRUE(obstacle.IsCarving());
  EXPECT_GT(level.Corners(), 2u);

  // Switching the object or the component takes effect at once: no frame is stepped between the
  // change and the next path. Only the move further down needs one.
  obstacle.GetGameObject().SetActive(false);
  EXPECT_FALSE(obstacle.IsCarving());
  EXPECT_EQ(level.Corners(), 2u);
  obstacle.GetGameObject().SetActive(true);
  EXPECT_GT(level.Corners(), 2u);
  obstacle.SetEnabled(false);
  EXPECT_EQ(level.Corners(), 2u);
  obstacle.SetEnabled(true);
  EXPECT_GT(level.Corners(), 2u);

  // Moved out of the way: carved anew after the frame.
  obstacle.GetTransform().SetPosition({0, 0.5f, 4.5f});
  // The box now covers z from 3.5 to 5.5. The line at z = 0 is straight again, while the one at z
  // = 4.5 has to bend.
  level.rt.Step(0.02f);
  EXPECT_EQ(level.Corners(), 2u);
  EXPECT_GT(level.Corners({-12, 0, 4.5f}, {12, 0, 4.5f}), 2u);

  level.rt.Destroy(&obstacle.GetGameObject());
  level.rt.FlushDestroyed();
  // The obstacle must leave the world together with its object, otherwise the mesh would stay
  // carved with nothing there.
  EXPECT_EQ(level.world.ObstacleCount(), 0);
  EXPECT_EQ(level.Corners({-12, 0, 4.5f}, {12, 0, 4.5f}), 2u);
}

TEST(NavAgent, WalksAroundAnObstacleToItsDestination) {
  Level level;
  // Repeats the default size of AddObstacle, so that the walker can be checked against the same
  // box. If one changes, the other must too.
  const NavObstacleDesc box = NavObstacleDesc::Box({0, 0.5f, 0}, {2, 1, 2});
  level.AddObstacle(box.Center);
  GameObject& walker = level.rt.Build("walker", [](GameObject& go) {
    go.GetTransform().SetPosition({-12, 0, 0});
    go.AddComponent<NavMeshAgent>().Speed = 4;
  });
  auto& agent = *walker.GetComponent<NavMeshAgent>();
  ASSERT_TRUE(agent.SetDestination({12, 0, 0}));
  // No frame has run yet, so the distance left is the whole path.
  EXPECT_NEAR(agent.RemainingDistance(), agent.Path().Length(), 0.01f);
  int frames = 0;
  // 400 frames of 0.05 s allow 20 seconds of walking, so an agent that gets stuck fails the test
  // instead of hanging it.
  for (; frames < 400 && !agent.Arrived(); ++frames) {
    level.rt.Step(0.05f);
    Vec3 p = walker.GetTransform().Position();
    // The walker moves at ground height, the very bottom of the box. Lifting the point to the
    // box's middle makes Contains depend on x and z alone.
    p.y = box.Center.y;
    ASSERT_FALSE(box.Contains(p)) << "frame " << frames;
  }
  EXPECT_TRUE(agent.Arrived());
  const Vec3 end = walker.GetTransform().Position();
  EXPECT_LT(Vec2::Distance({end.x, end.z}, {12, 0}), 0.05f);
  EXPECT_NEAR(end.y, 0.0f, 0.1f) << "on the mesh";
  // 24 m and a detour at 4 m/s: a little over six seconds.
  EXPECT_GT(frames, 120);
  // 120 frames are 6 seconds, or 24 m at full speed, which is the straight distance. 140 frames
  // would be 28 m, so the detour may cost less than 4 m.
  EXPECT_LT(frames, 140);
  EXPECT_GT(walker.GetTransform().Forward().x, 0.9f) << "facing where it walked";
}

TEST(NavAgent, ReplansWhenAnObstacleAppearsAhead) {
  Level level;
  GameObject& walker = level.rt.Build("walker", [](GameObject& go) {
    go.GetTransform().SetPosition({-12, 0, 0});
    go.AddComponent<NavMeshAgent>().Speed = 4;
  });
  auto& agent = *walker.GetComponent<NavMeshAgent>();
  ASSERT_TRUE(agent.SetDestination({12, 0, 0}));
  level.rt.StepFrames(20, 0.05f);  // 4 m along the straight path
  // The walker is now near x = -8, and the path is still the straight one, planned before the
  // obstacle existed.
  EXPECT_EQ(agent.Path().Corners.size(), 2u);
  const NavObstacleDesc box = NavObstacleDesc::Box({0, 0.5f, 0}, {2, 1, 2});
  // SetDestination is not called again, so the agent must notice the changed mesh and plan anew by
  // itself.
  level.AddObstacle(box.Center);
  for (int i = 0; i < 400 && !agent.Arrived(); ++i) {
    level.rt.Step(0.05f);
    Vec3 p = walker.GetTransform().Position();
    p.y = box.Center.y;
    // Checked after each frame, so cutting through the box on the old path fails even if the
    // walker still arrives.
    ASSERT_FALSE(box.Contains(p)) << "frame " << i;
  }
  EXPECT_TRUE(agent.Arrived());
  EXPECT_GT(agent.Path().Corners.size(), 2u) << "the path it finished is the detour";
}

}  // namespace
