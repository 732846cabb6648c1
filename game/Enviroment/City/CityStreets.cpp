// The street grid: lines, roads, intersections, the segments between them, zebra crossings
// at every arm of every intersection, avenue medians, and the lane graph (traffic on the
// right).
#include <algorithm>

#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game::detail {

using eng::Vec3;

namespace {

// Lays out a square street grid from the settings and fills the layout's road, intersection,
// segment, crossing, median and lane lists. GenerateStreets runs in a fixed order, because later
// steps find earlier items by position: roads first, north-south then east-west, then
// intersections row by row, then the segments between them. Each segment adds its two crossings, a
// median on avenues, and its lanes through AddLanes. MakeRoad turns one grid line into a road that
// reaches the outer edges of the border roads, so the corners of the grid are closed.
CityRoad MakeRoad(const CitySettings& s, bool alongZ, int index) {
  CityRoad r;
  r.Index = index;
  r.AlongZ = alongZ;
  r.Avenue = s.IsAvenueLine(index);
  r.Coordinate = s.LineCoordinate(index);
  r.LanesPerDirection = r.Avenue ? s.AvenueLanesPerDirection : s.StreetLanesPerDirection;
  r.LaneWidth = s.LaneWidth;
  r.MedianWidth = r.Avenue ? s.MedianWidth : 0;
  r.HalfWidth = s.RoadHalfWidth(r.Avenue);
  r.SpeedLimit = (r.Avenue ? s.AvenueSpeedKmh : s.StreetSpeedKmh) / 3.6f;
  const float lo = s.LineCoordinate(0) - s.RoadHalfWidth(s.IsAvenueLine(0));
  const float hi = s.LineCoordinate(s.BlockCount) + s.RoadHalfWidth(s.IsAvenueLine(s.BlockCount));
  if (alongZ) {
    r.Start = {r.Coordinate, 0, lo};
    r.End = {r.Coordinate, 0, hi};
    r.Area = {r.Coordinate - r.HalfWidth, lo, r.Coordinate + r.HalfWidth, hi};
  } else {
    r.Start = {lo, 0, r.Coordinate};
    r.End = {hi, 0, r.Coordinate};
    r.Area = {lo, r.Coordinate - r.HalfWidth, hi, r.Coordinate + r.HalfWidth};
  }
  return r;
}

// Lanes of one segment in both directions. `forward` runs from the segment's From
// intersection to its To intersection (towards +z or +x).
void AddLanes(CityLayout& L, int segmentIndex) {
  // These references stay valid because the function appends only to the lane edges, not to
  // Segments or Roads.
  const CityRoadSegment& seg = L.Segments[segmentIndex];
  const CityRoad& road = L.Roads[seg.Road];
  for (int dir = 0; dir < 2; ++dir) {
    const bool forward = dir == 0;
    for (int k = 0; k < road.LanesPerDirection; ++k) {
      // Keeping right: heading +z the right is +x; heading +x the right is -z.
      const float offset = road.MedianWidth * 0.5f + (k + 0.5f) * road.LaneWidth;
      CityLaneEdge e;
      e.Road = seg.Road;
      e.Segment = segmentIndex;
      e.Lane = k;
      e.Width = road.LaneWidth;
      e.SpeedLimit = road.SpeedLimit;
      e.From = forward ? seg.From : seg.To;
      e.To = forward ? seg.To : seg.From;
      if (road.AlongZ) {
        const float x = road.Coordinate + (forward ? offset : -offset);
        // Lanes cover the segment's area only, so they stop at the edge of the intersection; From
        // and To join them to the graph's nodes.
        const float z0 = forward ? seg.Area.MinZ : seg.Area.MaxZ;
        const float z1 = forward ? seg.Area.MaxZ : seg.Area.MinZ;
        e.Start = {x, 0, z0};
        e.End = {x, 0, z1};
      } else {
        const float z = road.Coordinate + (forward ? -offset : offset);
        const float x0 = forward ? seg.Area.MinX : seg.Area.MaxX;
        const float x1 = forward ? seg.Area.MaxX : seg.Area.MinX;
        e.Start = {x0, 0, z};
        e.End = {x1, 0, z};
      }
      L.Lanes.Edges.push_back(e);
    }
  }
}

}  // namespace

void GenerateStreets(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  const int n = s.BlockCount;
  for (int i = 0; i <= n; ++i) {
    L.LinesX.push_back(s.LineCoordinate(i));
    L.LinesZ.push_back(s.LineCoordinate(i));
  }
  // The order is relied on below: road i runs north-south, and road n + 1 + j runs east-west.
  for (int i = 0; i <= n; ++i) L.Roads.push_back(MakeRoad(s, true, i));
  for (int j = 0; j <= n; ++j) L.Roads.push_back(MakeRoad(s, false, j));
  // Both directions share the same lines, so the grid is square: a north-south road spans it.
  const CityRoad& first = L.Roads.front();
  // The first road's z range is the full extent of the grid, while its x range is only its own
  // width, so MinZ and MaxZ serve for both axes.
  L.Grid = {first.Area.MinZ, first.Area.MinZ, first.Area.MaxZ, first.Area.MaxZ};
  L.Town = L.Grid.Expanded(s.SidewalkWidth);

  const auto roadNS = [&](int i) -> const CityRoad& { return L.Roads[i]; };
  const auto roadEW = [&](int j) -> const CityRoad& { return L.Roads[n + 1 + j]; };
  // Must match the loop below, which appends with i running fastest. With n = 3, node(2, 1) is 1 *
  // 4 + 2 = 6, the seventh intersection added.
  const auto node = [&](int i, int j) { return j * (n + 1) + i; };

  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      CityIntersection x;
      x.I = i;
      x.J = j;
      // The north-south road sets the width in x and the east-west road the depth in z, so an
      // avenue meeting a street gives an oblong.
      const float hx = roadNS(i).HalfWidth, hz = roadEW(j).HalfWidth;
      x.Area = {L.LinesX[i] - hx, L.LinesZ[j] - hz, L.LinesX[i] + hx, L.LinesZ[j] + hz};
      L.Intersections.push_back(x);
      L.Lanes.Nodes.push_back({node(i, j), x.Area.Center()});
    }

  const float cw = s.CrossingWidth;
  // North-south segments, then east-west ones.
  for (int pass = 0; pass < 2; ++pass)
    for (int line = 0; line <= n; ++line)
      for (int k = 0; k < n; ++k) {
        const bool alongZ = pass == 0;
        CityRoadSegment seg;
        seg.Road = alongZ ? line : n + 1 + line;
        seg.From = alongZ ? node(line, k) : node(k, line);
        seg.To = alongZ ? node(line, k + 1) : node(k + 1, line);
        const CityRect& a = L.Intersections[seg.From].Area;
        const CityRect& b = L.Intersections[seg.To].Area;
        // The gap between two neighbouring intersections. Both lie on the same road, so the side
        // edges can be taken from the first one.
        seg.Area = alongZ ? CityRect{a.MinX, a.MaxZ, a.MaxX, b.MinZ} : CityRect{a.MaxX, a.MinZ, b.MinX, a.MaxZ};
        L.Segments.push_back(seg);
        const int segmentIndex = static_cast<int>(L.Segments.size()) - 1;

        // A crossing at each end, against the intersection.
        const CityRect& r = seg.Area;
        // Crossings go in pairs in segment order, so segment s owns crossings 2s and 2s + 1, the
        // From end first.
        CityCrossing near{seg.From, seg.Road, alongZ ? CityRect{r.MinX, r.MinZ, r.MaxX, r.MinZ + cw}
                                                     : CityRect{r.MinX, r.MinZ, r.MinX + cw, r.MaxZ}};
        CityCrossing far{seg.To, seg.Road, alongZ ? CityRect{r.MinX, r.MaxZ - cw, r.MaxX, r.MaxZ}
                                                  : CityRect{r.MaxX - cw, r.MinZ, r.MaxX, r.MaxZ}};
        L.Crossings.push_back(near);
        L.Crossings.push_back(far);

        const CityRoad& road = L.Roads[seg.Road];
        if (road.Avenue) {
          const float m = road.MedianWidth * 0.5f, c = road.Coordinate;
          // Shortened by a crossing's width at both ends, so the median does not cut through the
          // zebras. The segment must be longer than two crossings for the rectangle to keep a
          // positive length.
          L.Medians.push_back({seg.Road, alongZ ? CityRect{c - m, r.MinZ + cw, c + m, r.MaxZ - cw}
                                                : CityRect{r.MinX + cw, c - m, r.MaxX - cw, c + m}});
        }
        AddLanes(L, segmentIndex);
      }
}

}  // namespace game::detail
