// The generated city's invariants, checked on the shipped settings with several seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "game/Enviroment/City/CityGenerator.h"
#include "tests/game/Enviroment/City/CityTestSupport.h"

namespace game {
namespace {

using eng::Vec2;
using eng::Vec3;

// Generates whole cities and checks the rules that the layout's parts must keep towards each
// other: what may touch, what may not overlap, and what must be reachable. The parameterised tests
// run once for each of these seeds and read one shared layout per seed through L(), while the
// plain tests generate their own. Parts refer to each other by index (a building to its block, a
// sidewalk to its road, a lane to its segment), so many checks follow an index and compare the two
// areas in plan, on x and z.
constexpr std::uint64_t kSeeds[] = {0, 7, 987654321};

class CityLayoutTest : public ::testing::TestWithParam<std::uint64_t> {
 protected:
  // Each seed is generated once and kept for the whole run. The key is the seed alone, so the
  // settings must stay the same between calls. References handed out stay valid as further seeds
  // are added, because inserting into a std::map does not move its elements.
  static const CityLayout& Layout(std::uint64_t seed) {
    static std::map<std::uint64_t, CityLayout> cache;
    auto it = cache.find(seed);
    if (it == cache.end()) it = cache.emplace(seed, GenerateCity(S(), seed)).first;
    return it->second;
  }
  static const CitySettings& S() { return citytest::ShippedSettings(); }
  const CityLayout& L() const { return Layout(GetParam()); }

  // Every solid box of the city: buildings, props and lamp poles.
  std::vector<CityBox> Solids() const {
    std::vector<CityBox> out;
    for (const CityBuilding& b : L().Buildings) out.push_back(b.Box);
    for (const CityProp& p : L().Props) out.push_back(p.Box);
    // A lamp has a base point and a height, but a box is placed by its centre, hence the lift by
    // half the height: a 6 m pole is centred 3 m above its base. The pole counts as 0.2 m square.
    for (const CityLamp& l : L().Lamps) out.push_back({l.Base + Vec3(0, l.Height * 0.5f, 0), {0.2f, l.Height, 0.2f}, 0});
    return out;
  }
};

INSTANTIATE_TEST_SUITE_P(Seeds, CityLayoutTest, ::testing::ValuesIn(kSeeds));

TEST(CityLayout, SameSeedSameCityOtherSeedOtherBuildingsSameStreets) {
  const CitySettings& s = citytest::ShippedSettings();
  const CityLayout a = GenerateCity(s, 41), b = GenerateCity(s, 41), c = GenerateCity(s, 42);
  EXPECT_TRUE(a == b);
  // Leaving the seed out must mean the seed in the settings.
  EXPECT_EQ(GenerateCity(s), GenerateCity(s, s.Seed));
  EXPECT_FALSE(a.Buildings == c.Buildings);
  // From here on the street plan, lots, lamps, spawn points and lanes must depend on the settings
  // alone; a seed may change the buildings but not where people walk and drive.
  EXPECT_EQ(a.Roads, c.Roads);
  EXPECT_EQ(a.Intersections, c.Intersections);
  EXPECT_EQ(a.Segments, c.Segments);
  EXPECT_EQ(a.Crossings, c.Crossings);
  EXPECT_EQ(a.Medians, c.Medians);
  EXPECT_EQ(a.Sidewalks, c.Sidewalks);
  EXPECT_EQ(a.Driveways, c.Driveways);
  EXPECT_EQ(a.Blocks, c.Blocks);
  EXPECT_EQ(a.Lots, c.Lots);
  EXPECT_EQ(a.Lamps, c.Lamps);
  EXPECT_EQ(a.SpawnPoints, c.SpawnPoints);
  EXPECT_EQ(a.Lanes, c.Lanes);
  // Most buildings differ, not just one.
  std::size_t same = 0;
  // Buildings are compared by position in the list, up to the shorter length, since two seeds need
  // not give equally many.
  for (std::size_t i = 0; i < std::min(a.Buildings.size(), c.Buildings.size()); ++i) same += a.Buildings[i] == c.Buildings[i];
  EXPECT_LT(same, a.Buildings.size() / 4);
}

TEST_P(CityLayoutTest, FitsTheConfiguredSize) {
  const CityRect bounds = L().Bounds();
  EXPECT_FLOAT_EQ(bounds.Width(), S().Size);
  EXPECT_TRUE(bounds.Contains(L().Town));
  for (const CityRoad& r : L().Roads) EXPECT_TRUE(L().Town.Contains(r.Area));
  for (const CitySidewalk& w : L().Sidewalks) EXPECT_TRUE(L().Town.Contains(w.Area));
  for (const CityBox& b : Solids()) EXPECT_TRUE(bounds.Contains(FootprintOf(b), 1e-3f));
  EXPECT_EQ(L().Blocks.size(), static_cast<std::size_t>(S().BlockCount * S().BlockCount));
  EXPECT_GT(L().Buildings.size(), 600u);
}

TEST_P(CityLayoutTest, BuildingsKeepOffStreetsSidewalksAndEachOther) {
  std::vector<CityRect> paved;
  for (const CityRoad& r : L().Roads) paved.push_back(r.Area);
  for (const CitySidewalk& w : L().Sidewalks) paved.push_back(w.Area);
  for (const CityDriveway& d : L().Driveways) paved.push_back(d.Area);
  std::map<int, std::vector<const CityBuilding*>> byBlock;
  for (const CityBuilding& b : L().Buildings) {
    const CityRect foot = FootprintOf(b.Box);
    // Keeping each building inside its own block's inner area is also what makes the pairwise
    // check by block below sufficient.
    ASSERT_TRUE(L().Blocks[b.Block].Inner.Contains(foot, 1e-3f));
    EXPECT_FALSE(L().Blocks[b.Block].Square);
    for (const CityRect& p : paved) ASSERT_FALSE(Overlaps(foot, p));
    EXPECT_NEAR(b.Box.Bottom(), S().KerbHeight, 1e-4f);
    EXPECT_GE(b.Box.Size.y, S().BuildingMinHeight - 1e-4f);
    EXPECT_LE(b.Box.Size.y, S().TallMaxHeight + 1e-4f);
    // A negative Lot marks a building that belongs to no lot. Such a building must stay off the
    // lots and take its colour from the palette; the others are exempt from both.
    if (b.Lot < 0) {
      for (const CityLot& lot : L().Lots) ASSERT_FALSE(Overlaps(foot, lot.Area));
      EXPECT_EQ(b.Color, S().Palette[b.Palette].Color);
    }
    byBlock[b.Block].push_back(&b);
  }
  // Only pairs within a block are compared, which avoids testing every building against every
  // other in the city.
  for (const auto& [block, list] : byBlock)
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t k = i + 1; k < list.size(); ++k)
        ASSERT_FALSE(BoxesOverlapInPlan(list[i]->Box, list[k]->Box)) << "block " << block << ": " << i << " and " << k;
  // Props stand off the buildings too (pumps and posts in their lots, trees in the square).
  for (const CityProp& p : L().Props)
    for (const CityBuilding& b : L().Buildings)
      if (p.Block == b.Block) { ASSERT_FALSE(BoxesOverlapInPlan(p.Box, b.Box)); }
  // The facades use the palette widely.
  std::set<int> used;
  for (const CityBuilding& b : L().Buildings)
    if (b.Lot < 0) used.insert(b.Palette);
  EXPECT_EQ(used.size(), S().Palette.size());
}

TEST_P(CityLayoutTest, EverySidewalkLinesARoadAndCrossingsJoinThem) {
  for (const CitySidewalk& w : L().Sidewalks) {
    const CityRoad& road = L().Roads[w.Road];
    EXPECT_TRUE(Adjacent(w.Area, road.Area)) << "a sidewalk off its road";
    // Its kerb edge is the edge shared with the road.
    const Vec3 out = CitySideDirection(w.KerbSide);
    // The probe goes from the sidewalk's centre towards the kerb, by half the extent in that
    // direction plus 0.1. For a strip 3 wide that is 1.6, just 0.1 past the edge, so it lands on
    // the road only if KerbSide is right.
    const Vec3 probe = w.Area.Center() + out * ((std::fabs(out.x) > 0 ? w.Area.Width() : w.Area.Depth()) * 0.5f + 0.1f);
    EXPECT_TRUE(road.Area.Contains(probe)) << "the kerb does not face the road";
    // Sharing an edge must not count as overlapping here, since each sidewalk touches its own
    // road.
    for (const CityRoad& r : L().Roads) ASSERT_FALSE(Overlaps(w.Area, r.Area));
  }
  for (std::size_t i = 0; i < L().Sidewalks.size(); ++i)
    for (std::size_t k = i + 1; k < L().Sidewalks.size(); ++k)
      ASSERT_FALSE(Overlaps(L().Sidewalks[i].Area, L().Sidewalks[k].Area));
  // Each crossing is on its road and leads from a sidewalk to a sidewalk on the other side.
  for (const CityCrossing& c : L().Crossings) {
    EXPECT_TRUE(L().Roads[c.Road].Area.Contains(c.Area, 1e-3f));
    int touching = 0;
    // A crossing may only share an edge with the sidewalks, so it is widened by 0.01 to turn
    // contact into overlap. Each hit adds one to the count.
    for (const CitySidewalk& w : L().Sidewalks) touching += Overlaps(c.Area.Expanded(0.01f), w.Area, 0.0f);
    EXPECT_GE(touching, 2);
  }
}

TEST_P(CityLayoutTest, SpawnPointsStandClearInTheSquare) {
  ASSERT_EQ(L().SpawnPoints.size(), static_cast<std::size_t>(S().SpawnCount));
  const std::vector<CityBox> solids = Solids();
  for (const CityPose& p : L().SpawnPoints) {
    EXPECT_TRUE(L().Square.Area.Contains(p.Position));
    EXPECT_LT(Vec3::Distance(p.Position, L().Square.Center), L().Square.PlazaRadius);
    EXPECT_FLOAT_EQ(p.Position.y, S().KerbHeight);
    // A character (0.4 m round, 1.8 m tall) fits there.
    for (const CityBox& b : solids) {
      CityBox grown = b;
      // Adding 0.8 to the width and depth moves each side out by 0.4, the character's radius, so
      // testing one point accounts for the body's width. The point is taken at 0.9, half the
      // character's height.
      grown.Size += Vec3(0.8f, 0, 0.8f);
      ASSERT_FALSE(grown.Contains(p.Position + Vec3(0, 0.9f, 0)));
    }
  }
}

TEST_P(CityLayoutTest, LampsStandOnSidewalksAtTheSpacing) {
  ASSERT_FALSE(L().Lamps.empty());
  std::map<int, std::vector<const CityLamp*>> byStrip;
  for (const CityLamp& l : L().Lamps) {
    const CitySidewalk& w = L().Sidewalks[l.Sidewalk];
    EXPECT_TRUE(w.Area.Contains(l.Base));
    EXPECT_FLOAT_EQ(l.Base.y, S().KerbHeight);
    EXPECT_FLOAT_EQ(l.YawDegrees, CitySideYaw(w.KerbSide));
    // Clear of where people step onto the crossings.
    for (const CityCrossing& c : L().Crossings) ASSERT_FALSE(c.Area.Expanded(0.9f).Contains(l.Base));
    // Lamps keep their layout order within a strip; the gap check below relies on that order
    // running along the sidewalk.
    byStrip[l.Sidewalk].push_back(&l);
  }
  for (auto& [strip, lamps] : byStrip)
    for (std::size_t i = 1; i < lamps.size(); ++i) {
      const float gap = lamps[i]->Along - lamps[i - 1]->Along;
      const float steps = gap / S().LampSpacing;
      EXPECT_GE(steps, 0.999f);
      // Gaps must be whole multiples of the spacing, so a slot may be left empty but no lamp may
      // be shifted. With a spacing of 20, a gap of 40 gives 2 steps and passes, while 30 gives 1.5
      // and fails.
      EXPECT_NEAR(steps, std::round(steps), 1e-3f) << "strip " << strip;
    }
  // Every long stretch of sidewalk is lit.
  for (int i = 0; i < static_cast<int>(L().Sidewalks.size()); ++i) {
    const CityRect& a = L().Sidewalks[i].Area;
    // Only strips longer than two spacings must have a lamp; shorter ones may go without. Looking
    // up with count adds no empty entry to the map.
    if (std::max(a.Width(), a.Depth()) > 2 * S().LampSpacing) { EXPECT_TRUE(byStrip.count(i)) << "strip " << i; }
  }
}

TEST_P(CityLayoutTest, EachLotOnceAndReachableFromItsRoad) {
  const std::vector<CityBox> solids = Solids();
  for (CityLotKind kind : {CityLotKind::GasStation, CityLotKind::Supermarket, CityLotKind::Oficina, CityLotKind::Concessionaria}) {
    const auto count = std::count_if(L().Lots.begin(), L().Lots.end(), [&](const CityLot& l) { return l.Kind == kind; });
    EXPECT_EQ(count, 1) << CityLotKindName(kind);
  }
  for (const CityLot& lot : L().Lots) {
    SCOPED_TRACE(lot.Name);
    EXPECT_TRUE(L().Blocks[lot.Block].Inner.Contains(lot.Area, 1e-3f));
    EXPECT_FALSE(lot.ServicePoints.empty());
    const CityDriveway& dw = L().Driveways[lot.Driveway];
    EXPECT_TRUE(Adjacent(dw.Area, lot.Area));
    EXPECT_TRUE(Adjacent(dw.Area, L().Roads[dw.Road].Area));
    // From the near lane, in through the driveway to every service point, nothing solid in
    // the way.
    const Vec3 out = lot.Entrance.Forward();
    // Entrance faces the road, so going forward by the sidewalk's width and half a lane reaches
    // the middle of the nearest lane. With a sidewalk of 3 and a lane of 3.5 that is 4.75.
    const Vec3 lane = lot.Entrance.Position + out * (S().SidewalkWidth + S().LaneWidth * 0.5f);
    EXPECT_TRUE(L().Roads[dw.Road].Area.Contains(lane));
    for (const CityPose& p : lot.ServicePoints) {
      EXPECT_TRUE(lot.Area.Contains(p.Position));
      for (const CityBox& b : solids) {
        // The way in is tested as two straight legs in plan, lane to entrance and entrance to
        // service point.
        ASSERT_FALSE(SegmentCrossesBox({lane.x, lane.z}, {lot.Entrance.Position.x, lot.Entrance.Position.z}, b));
        ASSERT_FALSE(SegmentCrossesBox({lot.Entrance.Position.x, lot.Entrance.Position.z}, {p.Position.x, p.Position.z}, b));
      }
    }
    for (const CityPose& p : lot.ParkingSpots) EXPECT_TRUE(lot.Area.Contains(p.Position));
  }
  for (const CityProp& p : L().Props)
    if (p.Kind == CityPropKind::Pump || p.Kind == CityPropKind::CanopyPost) {
      // The whole footprint has to lie within a single lot, not just the centre.
      const bool inALot = std::any_of(L().Lots.begin(), L().Lots.end(),
                                      [&](const CityLot& lot) { return lot.Area.Contains(FootprintOf(p.Box)); });
      EXPECT_TRUE(inALot);
    }
}

TEST_P(CityLayoutTest, LaneGraphIsConnectedAndKeepsRight) {
  const CityLaneGraph& g = L().Lanes;
  // A row of n blocks has a street line on both sides of each block, so n + 1 lines: 3 blocks give
  // 4 lines and 16 nodes.
  const int lines = S().BlockCount + 1;
  ASSERT_EQ(g.Nodes.size(), static_cast<std::size_t>(lines * lines));
  // Reaching all nodes from node 0, and node 0 from all nodes, proves that any node can reach any
  // other by way of node 0.
  const std::vector<bool> forward = g.Reachable(0), backward = g.Reachable(0, true);
  EXPECT_EQ(std::count(forward.begin(), forward.end(), true), lines * lines);
  EXPECT_EQ(std::count(backward.begin(), backward.end(), true), lines * lines);
  std::map<int, int> lanesPerSegment;
  for (const CityLaneEdge& e : g.Edges) {
    const CityRoad& road = L().Roads[e.Road];
    const CityRoadSegment& seg = L().Segments[e.Segment];
    EXPECT_TRUE(seg.Area.Contains(e.Start, 1e-3f) && seg.Area.Contains(e.End, 1e-3f));
    // Seen along the lane, the road's centre line is on the left.
    const Vec3 dir = (e.End - e.Start).Normalized();
    // The direction turned a quarter to the right, seen from above: driving towards +z gives +x.
    const Vec3 right{dir.z, 0, -dir.x};
    // The point on the road's centre line level with the lane's start, so the offset between them
    // is purely sideways.
    const Vec3 centre = road.AlongZ ? Vec3(road.Coordinate, 0, e.Start.z) : Vec3(e.Start.x, 0, road.Coordinate);
    EXPECT_GT(Vec3::Dot(e.Start - centre, right), 0) << "lane on the wrong side";
    EXPECT_GT(e.SpeedLimit, 0);
    ++lanesPerSegment[e.Segment];
  }
  // Every segment is visited, not just those in the map; one without lanes reads as 0 and fails.
  for (int s = 0; s < static_cast<int>(L().Segments.size()); ++s)
    EXPECT_EQ(lanesPerSegment[s], 2 * L().Roads[L().Segments[s].Road].LanesPerDirection);
}

TEST_P(CityLayoutTest, SafeZonesKerbStopsAndWalkingLoops) {
  // Zone 0 is the square and zone i + 1 belongs to lot i, an order the checks below rely on. The
  // square is tested as a circle, the lots as rectangles.
  ASSERT_EQ(L().SafeZones.size(), 1 + L().Lots.size());
  const CitySafeZone& square = L().SafeZones.front();
  for (const CityPose& p : L().SpawnPoints) EXPECT_LE(Vec2::Distance({p.Position.x, p.Position.z}, {square.Center.x, square.Center.z}), square.Radius);
  for (std::size_t i = 0; i < L().Lots.size(); ++i)
    for (const CityPose& p : L().Lots[i].ServicePoints)
      EXPECT_TRUE(CityRect::FromCenter(L().SafeZones[i + 1].Center.x, L().SafeZones[i + 1].Center.z,
                                       L().SafeZones[i + 1].Size.x, L().SafeZones[i + 1].Size.z).Contains(p.Position));
  EXPECT_GT(L().KerbStops.size(), 100u);
  for (const CityPose& stop : L().KerbStops) {
    const bool onWalk = std::any_of(L().Sidewalks.begin(), L().Sidewalks.end(),
                                    [&](const CitySidewalk& w) { return w.Area.Contains(stop.Position); });
    EXPECT_TRUE(onWalk);
  }
  ASSERT_EQ(L().PedestrianLoops.size(), L().Blocks.size());
  for (const CityPedestrianLoop& loop : L().PedestrianLoops) {
    const CityBlock& b = L().Blocks[loop.Block];
    EXPECT_GE(loop.Nodes.size(), 4u);
    // Loop nodes run in the ring between the block's outer and inner edges. The negative margin
    // shrinks the inner area slightly, so a node lying exactly on its edge still passes.
    for (const Vec3& n : loop.Nodes) EXPECT_TRUE(b.Outer.Contains(n) && !b.Inner.Contains(n, -1e-3f));
  }
}

TEST(CityLaneGraph, ShortestRouteFollowsLanes) {
  const CityLayout L = GenerateCity(citytest::SmallSettings());
  // Both points lie far outside the small city, so the nearest nodes are its opposite corners.
  const int from = L.Lanes.NearestNode({-1000, 0, -1000}), to = L.Lanes.NearestNode({1000, 0, 1000});
  const std::vector<int> route = L.Lanes.ShortestRoute(from, to);
  ASSERT_FALSE(route.empty());
  EXPECT_EQ(L.Lanes.Edges[route.front()].From, from);
  EXPECT_EQ(L.Lanes.Edges[route.back()].To, to);
  for (std::size_t i = 1; i < route.size(); ++i) EXPECT_EQ(L.Lanes.Edges[route[i - 1]].To, L.Lanes.Edges[route[i]].From);
  // Corner to corner across a 4 x 4 node grid takes six segments.
  EXPECT_EQ(route.size(), 6u);
  // Already being there and asking for a node that does not exist both give an empty route, so a
  // caller cannot tell them apart by the result alone.
  EXPECT_TRUE(L.Lanes.ShortestRoute(from, from).empty());
  EXPECT_TRUE(L.Lanes.ShortestRoute(from, 999).empty());
}

}  // namespace
}  // namespace game
