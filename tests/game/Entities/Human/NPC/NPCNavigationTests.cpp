// Pedestrian loops, the grid of their nodes, the walking objective over the sidewalks and the
// loops the city's pedestrians walk.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshWorld.h"
#include "game/Entities/Human/NPC/AI/Navigation/NPCPaths.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianLoops.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"
#include "game/Entities/Human/NPC/AI/WalkToObjective.h"
#include "game/Entities/Human/NPC/NPC.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CitySettings.h"

namespace game {
namespace {

std::shared_ptr<NavNode> Node(float x, float z) { return std::make_shared<NavNode>(eng::Vec3(x, 0, z)); }

// Five nodes stand in a row at x = 0 to 4. A start outside 0 to 4 is not clamped before it is
// stepped: from -1 and from 9 alike the next index is 0 and the previous one 4, whereas clamping
// -1 to 0 first would give 1 as the next.
TEST(PedestrianLoop, StepsWrapRoundTheLoopBothWays) {
  PedestrianNavigationSystem loop;
  for (int i = 0; i < 5; ++i) loop.allNodes.push_back(Node(static_cast<float>(i), 0));
  struct Case {
    int from;
    int next, previous;
  };
  // A stale index from outside (after the loop changed) is brought back into the loop.
  for (Case c : {Case{0, 1, 4}, Case{3, 4, 2}, Case{4, 0, 3}, Case{-1, 0, 4}, Case{9, 0, 4}}) {
    EXPECT_EQ(loop.GetNextPath(c.from).first, c.next) << "from " << c.from;
    EXPECT_EQ(loop.GetNextPath(c.from).second, loop.allNodes[static_cast<std::size_t>(c.next)]);
    EXPECT_EQ(loop.GetPrevious(c.from).first, c.previous) << "from " << c.from;
  }
  EXPECT_FLOAT_EQ(loop.Length(), 8.0f);  // 0..4 and back
  // A loop without nodes has nothing to hand out, so the index is -1 and the pointer null; a
  // caller has to check for that before it dereferences.
  PedestrianNavigationSystem empty;
  EXPECT_EQ(empty.GetNextPath(0).first, -1);
  EXPECT_EQ(empty.GetPrevious(0).second, nullptr);
}

TEST(NodeGrid, CellsOfFiftyMetresCoverMinus6400UpTo6350) {
  struct Case {
    eng::Vec3 p;
    int column, row;  // -1: no cell
  };
  // The column comes from x and the row from z, both counted from -6400 in steps of 50 and rounded
  // down: z = -0.1 gives 6399.9 / 50 = 127.998, so row 127. The lower edge belongs to the grid and
  // the upper one does not, as 6350 would be column 255. Height plays no part, and NaN must give
  // no cell.
  const Case cases[] = {
      {{49.9f, 0, -0.1f}, 128, 127}, {{0, 0, 0}, 128, 128},          {{-6400, 5, 0}, 0, 128},
      {{6349.9f, 0, 6349.9f}, 254, 254}, {{6350, 0, 0}, -1, -1},     {{-6400.1f, 0, 0}, -1, -1},
      {{0, 0, -7000}, -1, -1},         {{NAN, 0, 0}, -1, -1},       {{0, 1e9f, 0}, 128, 128},
  };
  for (const Case& c : cases) {
    const auto cell = NPCPaths::CellOf(c.p);
    if (c.column < 0) {
      EXPECT_FALSE(cell) << c.p.x << ", " << c.p.z;
      continue;
    }
    ASSERT_TRUE(cell) << c.p.x << ", " << c.p.z;
    EXPECT_EQ(cell->column, c.column);
    EXPECT_EQ(cell->row, c.row);
  }
}

TEST(NodeGrid, FilesEveryLoopsNodesInTheirCellAndFindsOnlyThatCell) {
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  const auto shared = Node(10, 10);
  const auto far = Node(60, 10);           // next cell east
  const auto edge = Node(-6399, 6349);     // the grid's north-west corner cell
  const auto outside = Node(7000, 0);      // no cell: left out
  NPCPaths* paths = nullptr;
  // The loops and their list are filled inside the callback, and no frame is stepped afterwards,
  // so the grid has to be complete by the time Build returns.
  rt.Build("Paths", [&](eng::GameObject& root) {
    auto& a = rt.CreateObject("A", &root.GetTransform()).AddComponent<PedestrianNavigationSystem>();
    a.allNodes = {shared, Node(20, 30), far, edge};
    auto& b = rt.CreateObject("B", &root.GetTransform()).AddComponent<PedestrianNavigationSystem>();
    b.allNodes = {shared, outside};
    paths = &root.AddComponent<NPCPaths>();
    paths->paths = {&a, &b};
  });
  EXPECT_EQ(NPCPaths::Instance(), paths);
  EXPECT_EQ(NPCPaths::Paths().size(), 2u);
  EXPECT_FALSE(paths->firsttime);
  // The shared node once per loop, in build order; the other cell's node not at all.
  const auto near = NPCPaths::GetNearestsNode({49.9f, 0, 0.1f});
  // The cell decides and not the distance: far is about 14 m from the asked point but in column
  // 129, so it is missing, while shared is about 41 m away and found. The three entries are shared
  // and the node at (20, 30) from the first loop, then shared from the second.
  ASSERT_EQ(near.size(), 3u);
  EXPECT_EQ(near[0], shared);
  EXPECT_EQ(near[2], shared);
  EXPECT_EQ(NPCPaths::GetNearestsNode({55, 0, 1}), std::vector<std::shared_ptr<NavNode>>{far});
  // The asked point and the node at (-6399, 6349) both fall into column 0, row 254.
  EXPECT_EQ(NPCPaths::GetNearestsNode({-6400, 0, 6300}), std::vector<std::shared_ptr<NavNode>>{edge});
  EXPECT_TRUE(NPCPaths::GetNearestsNode({7000, 0, 0}).empty());
  // A copy: changing it leaves the grid alone.
  auto copy = NPCPaths::GetNearestsNode({10, 0, 10});
  copy.clear();
  EXPECT_EQ(NPCPaths::GetNearestsNode({10, 0, 10}).size(), 3u);
}

// ---- Walking over the sidewalks ----------------------------------------------------------------

class StandingNpc final : public NPC {
 public:
  // Left empty so that the tests alone place the NPC and drive its objective.
  void UpdateAi() override {}
};

// A street 10 m wide (road) between two raised sidewalks 4 m wide, with a zebra crossing
// painted as sidewalk at x in [8, 12].
struct SidewalkStreet {
  // Members are built in the order they are declared: the scope and nav both take rt, so it has to
  // stay first, and it is then also destroyed last.
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  eng::NavMeshWorld& nav = eng::NavMeshWorld::Of(rt);
  int sidewalk = -1;

  explicit SidewalkStreet(bool crossing = true) {
    sidewalk = nav.Areas().Define("Sidewalk");
    const int road = nav.Areas().Define("Road", 3.0f);
    eng::NavMeshSources src;
    // The road is part of the mesh, so a path that keeps off it does so because of its area and
    // not for want of ground. It spans z from -5 to 5, where the two sidewalks begin.
    src.AddQuad({0, 0, 0}, {40, 10}, road);
    src.AddQuad({0, 0.15f, 7}, {40, 4}, sidewalk);
    src.AddQuad({0, 0.15f, -7}, {40, 4}, sidewalk);
    // Covers x from 8 to 12 and the road's whole width, which makes it the one link of sidewalk
    // area between the two sides.
    if (crossing) src.MarkArea({10, 0, 0}, {4, 0.8f, 10}, sidewalk);
    eng::NavMeshBuildSettings s;
    s.CellSize = 0.2f;
    s.TileSize = 64;
    s.BuildThreads = 2;
    // ASSERT_TRUE returns from the function and cannot be used in a constructor, so a failed build
    // is reported here and the test still runs on.
    EXPECT_TRUE(nav.Build(src, s)) << nav.LastError();
  }
  StandingNpc& NpcAt(eng::Vec3 p) {
    StandingNpc* out = nullptr;
    rt.Build("Npc", [&](eng::GameObject& go) {
      go.GetTransform().SetPosition(p);
      out = &go.AddComponent<StandingNpc>();
    });
    return *out;
  }
  // Whether the straight stretch a-b stays on sidewalk polygons.
  bool OnSidewalk(eng::Vec3 a, eng::Vec3 b) {
    eng::NavHit hit;
    // The ray may cross sidewalk polygons only, so a hit means that the stretch meets another area
    // or the edge of the mesh.
    return !nav.Raycast(a, b, eng::NavAreas::MaskOf(sidewalk), hit);
  }
};

TEST(WalkToObjective, ReachesTheOtherSideOverTheCrossingOnly) {
  SidewalkStreet street;
  StandingNpc& npc = street.NpcAt({-15, 0.15f, 7});
  WalkToObjective walk(npc, {-15, 0.15f, -7});
  ASSERT_EQ(walk.path.Status, eng::NavPathStatus::Complete);
  ASSERT_GE(walk.path.Corners.size(), 3u) << "it goes round by the crossing, not straight over the road";
  bool usedCrossing = false;
  for (std::size_t i = 0; i + 1 < walk.path.Corners.size(); ++i) {
    EXPECT_TRUE(street.OnSidewalk(walk.path.Corners[i], walk.path.Corners[i + 1])) << "stretch " << i;
    for (const eng::Vec3& c : {walk.path.Corners[i], walk.path.Corners[i + 1]})
      if (c.x > 7.5f && c.x < 12.5f) usedCrossing = true;
  }
  EXPECT_TRUE(usedCrossing);
  // The path still has three corners or more, so the walk does not count as done yet.
  walk.CheckIfCompleted();
  EXPECT_FALSE(walk.completed);
  EXPECT_FALSE(walk.failed);

  // Planned again from the crossing's far end: a straight walk, which counts as reached.
  npc.GetTransform().SetPosition({10, 0.15f, -7});
  walk.TryCompleteObjective();
  // Completion is judged by the number of corners and not by the distance: 25 m are still to go,
  // but along one sidewalk that is a straight path of two corners.
  walk.CheckIfCompleted();
  EXPECT_TRUE(walk.completed);
  // Corner 0 is where the path starts, so the steering aims at corner 1.
  EXPECT_EQ(walk.SteeringTarget().x, walk.path.Corners[1].x);
}

TEST(WalkToObjective, WithoutACrossingItStaysOnItsSidewalk) {
  SidewalkStreet street(false);
  StandingNpc& npc = street.NpcAt({-15, 0.15f, 7});
  WalkToObjective walk(npc, {-15, 0.15f, -7});
  // Both ends lie on a sidewalk, but no sidewalk area joins them, so the path covers only part of
  // the way.
  EXPECT_EQ(walk.path.Status, eng::NavPathStatus::Partial);
  for (const eng::Vec3& c : walk.path.Corners) EXPECT_GT(c.z, 4.6f) << "the road is not walked on (a cell of slack at the kerb)";
}

TEST(WalkToObjective, FailsWhereThereIsNoSidewalk) {
  SidewalkStreet street;
  StandingNpc& npc = street.NpcAt({-15, 0.15f, 7});
  WalkToObjective walk(npc, {300, 0, 300});  // off the mesh
  walk.CheckIfCompleted();
  // A failed walk is also marked completed, so completed alone does not mean that the goal was
  // reached; failed has to be looked at too.
  EXPECT_TRUE(walk.failed);
  EXPECT_TRUE(walk.completed) << "both checks run: an empty path also has two corners or fewer";
  walk.CancelObjective();
  EXPECT_TRUE(walk.canceled);
  EXPECT_FALSE(walk.Pending());
}

// ---- The city's loops --------------------------------------------------------------------------

TEST(CityPedestrianLoops, RunOverSidewalksAndCrossingsOnly) {
  const CityLayout city = GenerateCity(LoadCitySettings(eng::Content()));
  const std::vector<PedestrianLoop> loops = PedestrianLoopsOf(city);
  ASSERT_GT(loops.size(), city.Blocks.size()) << "rings and pairs";
  // Driveways count as walkable besides sidewalks and crossings. The 0.01 allows for rounding at
  // the edges.
  auto walkable = [&](float x, float z) {
    for (const CitySidewalk& w : city.Sidewalks)
      if (w.Area.Contains(x, z, 0.01f)) return true;
    for (const CityCrossing& c : city.Crossings)
      if (c.Area.Contains(x, z, 0.01f)) return true;
    for (const CityDriveway& d : city.Driveways)
      if (d.Area.Contains(x, z, 0.01f)) return true;
    return false;
  };
  int crossing = 0;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& nodes = loops[l].nodes;
    ASSERT_GE(nodes.size(), 4u);
    crossing += loops[l].crossings;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // The modulus closes the loop, so the stretch from the last node back to node 0 is checked
      // as well.
      const eng::Vec3 a = nodes[i], b = nodes[(i + 1) % nodes.size()];
      const float length = eng::Vec3::Distance(a, b);
      EXPECT_LE(length, 20.5f) << "loop " << l << " node " << i;
      // Samples the stretch about every half metre: 20 m gives steps of 0.025. The lower bound of
      // 0.5 avoids a division by zero when two nodes coincide; only the two ends are then looked
      // at.
      for (float t = 0; t <= 1.0f; t += 0.5f / std::max(length, 0.5f)) {
        const eng::Vec3 p = eng::Vec3::Lerp(a, b, t);
        if (!walkable(p.x, p.z)) {
          ADD_FAILURE() << "loop " << l << " leaves the sidewalk at " << p.x << ", " << p.z;
          // Stops at the first bad point, as one stray stretch would otherwise report a failure
          // for each sample on it.
          return;
        }
      }
    }
  }
  EXPECT_GT(crossing, 0);
}

}  // namespace
}  // namespace game
