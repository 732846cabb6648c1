// Blocks, the shop lots with their buildings and fittings, the driveways into them and the
// sidewalk strips round every block and round the whole town.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "game/Enviroment/City/CityGeneratorSteps.h"

namespace game::detail {

using eng::Vec3;

Vec3 SidePoint(const CityRect& inner, CitySide side, float along, float in, float y) {
  switch (side) {
    case CitySide::North: return {along, y, inner.MaxZ - in};
    case CitySide::South: return {along, y, inner.MinZ + in};
    case CitySide::East: return {inner.MaxX - in, y, along};
    case CitySide::West: return {inner.MinX + in, y, along};
  }
  return {};
}

CityRect SideRect(const CityRect& inner, CitySide side, float along0, float along1, float in0, float in1) {
  const Vec3 a = SidePoint(inner, side, along0, in0, 0);
  const Vec3 b = SidePoint(inner, side, along1, in1, 0);
  return {std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z)};
}

namespace {

constexpr CitySide kSides[] = {CitySide::South, CitySide::North, CitySide::West, CitySide::East};

// The road along a block side.
int RoadOfSide(int n, int column, int row, CitySide side) {
  switch (side) {
    case CitySide::North: return n + 1 + row + 1;
    case CitySide::South: return n + 1 + row;
    case CitySide::East: return column + 1;
    case CitySide::West: return column;
  }
  return 0;
}

CitySide Opposite(CitySide side) {
  switch (side) {
    case CitySide::North: return CitySide::South;
    case CitySide::South: return CitySide::North;
    case CitySide::East: return CitySide::West;
    case CitySide::West: return CitySide::East;
  }
  return side;
}

// A pose in the lot: `along` from the lot's middle, `in` from its street edge, facing
// `yawOffset` degrees from the way out to the street.
CityPose LotPose(const CityRect& inner, CitySide side, float mid, float along, float in, float y, float yawOffset) {
  // Along runs +x for north and south sides, +z for east and west.
  return {SidePoint(inner, side, mid + along, in, y), std::fmod(CitySideYaw(side) + yawOffset + 360.0f, 360.0f)};
}

// Fittings of each kind of lot: where cars stop, pumps, the canopy, parking.
void FitOutLot(CityGen& g, CityLot& lot, const CityLotSettings& ls, const CityRect& inner, float mid) {
  const CitySettings& s = g.S;
  const float kerb = s.KerbHeight;
  const float forecourt = ls.Depth - ls.BuildingDepth;  // street edge to the building's front
  const float facingIn = 180;                           // yaw offset that looks into the lot
  switch (lot.Kind) {
    case CityLotKind::GasStation: {
      // Two pump islands across the middle of the forecourt under a canopy; the bays are on
      // the street side of the islands, straight in from the driveway.
      const float v = forecourt * 0.5f;
      const float u = std::max(ls.Width * 0.18f, s.DrivewayWidth * 0.5f + 2.5f);
      for (float sign : {-1.0f, 1.0f}) {
        CityProp pump;
        pump.Kind = CityPropKind::Pump;
        pump.Block = lot.Block;
        pump.Box.Center = SidePoint(inner, lot.Facing, mid + sign * u, v, kerb + 0.55f);
        pump.Box.Size = {4.0f, 1.1f, 1.2f};
        pump.Box.YawDegrees = CitySideYaw(lot.Facing);
        g.L.Props.push_back(pump);
        lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, sign * u, v - 2.6f, kerb, 90));
      }
      const float cu = std::min(ls.Width - 2, 2 * u + 8), cv = std::min(forecourt - 2, 10.0f);
      const float height = 5.5f;
      CityBox canopy;
      canopy.Center = SidePoint(inner, lot.Facing, mid, v, kerb + height + 0.3f);
      canopy.Size = {cu, 0.6f, cv};
      canopy.YawDegrees = CitySideYaw(lot.Facing);
      lot.Canopy = canopy;
      for (float su : {-1.0f, 1.0f})
        for (float sv : {-1.0f, 1.0f}) {
          CityProp post;
          post.Kind = CityPropKind::CanopyPost;
          post.Block = lot.Block;
          post.Box.Center = SidePoint(inner, lot.Facing, mid + su * (cu * 0.5f - 0.4f), v + sv * (cv * 0.5f - 0.4f),
                                      kerb + height * 0.5f);
          post.Box.Size = {0.4f, height, 0.4f};
          post.Box.YawDegrees = CitySideYaw(lot.Facing);
          g.L.Props.push_back(post);
        }
      break;
    }
    case CityLotKind::Supermarket: {
      // The counter outside the front door; a row of parking spaces either side of the aisle
      // that runs in from the driveway.
      lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, 0, forecourt - 1.5f, kerb, facingIn));
      const float v = forecourt * 0.5f;
      for (float u = -ls.Width * 0.5f + 2.5f; u <= ls.Width * 0.5f - 2.5f; u += 2.7f)
        if (std::fabs(u) > s.DrivewayWidth * 0.5f + 1.5f)
          lot.ParkingSpots.push_back(LotPose(inner, lot.Facing, mid, u, v, kerb, facingIn));
      break;
    }
    case CityLotKind::Oficina:
      // The bay in front of the workshop door, where a car waits to be worked on.
      lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, 0, forecourt - 4.0f, kerb, facingIn));
      break;
    case CityLotKind::ClothingShop:
      // The fitting spot before the shop's door, the customer facing the street.
      lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, 0, forecourt - 1.5f, kerb, 0));
      break;
    case CityLotKind::Concessionaria: {
      // The sales counter at the showroom door, the spot where a bought car is delivered,
      // and display spots either side of it.
      lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, 0, forecourt - 1.5f, kerb, facingIn));
      lot.ServicePoints.push_back(LotPose(inner, lot.Facing, mid, 0, forecourt * 0.5f, kerb, 0));
      for (float sign : {-1.0f, 1.0f})
        lot.ParkingSpots.push_back(LotPose(inner, lot.Facing, mid, sign * ls.Width * 0.3f, forecourt * 0.5f, kerb, 0));
      break;
    }
  }
}

void AddLot(CityGen& g, const CityLotSettings& ls) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  const int block = L.BlockAt(ls.Column, ls.Row);
  if (block < 0 || L.Blocks[block].Square) {
    eng::Log::Error("city: lot '{}' is not in a block that can hold it; left out", ls.Name);
    return;
  }
  const CityRect& inner = L.Blocks[block].Inner;
  const CityRect& outer = L.Blocks[block].Outer;
  float start = 0, end = 0;
  s.Frontage(inner, ls.Side, start, end);
  const float mid = (start + end) * 0.5f;

  CityLot lot;
  lot.Kind = ls.Kind;
  lot.Name = ls.Name;
  lot.Block = block;
  lot.Facing = ls.Side;
  lot.SafeZone = ls.SafeZone;
  lot.Area = s.LotArea(ls);
  lot.Entrance = {SidePoint(inner, ls.Side, mid, 0, s.KerbHeight), CitySideYaw(ls.Side)};

  // The driveway crosses the sidewalk in front of the entrance.
  CityDriveway dw;
  dw.KerbSide = ls.Side;
  dw.Lot = static_cast<int>(L.Lots.size());
  dw.Road = RoadOfSide(s.BlockCount, ls.Column, ls.Row, ls.Side);
  dw.Area = SideRect(outer, ls.Side, mid - s.DrivewayWidth * 0.5f, mid + s.DrivewayWidth * 0.5f, 0, s.SidewalkWidth);
  lot.Driveway = static_cast<int>(L.Driveways.size());
  L.Driveways.push_back(dw);

  CityBuilding b;
  b.Block = block;
  b.Facing = ls.Side;
  b.Palette = -1;
  b.Color = ls.BuildingColor;
  b.RoofColor = s.RoofPalette.front().Color;
  b.Lot = dw.Lot;
  const CityRect foot = SideRect(inner, ls.Side, mid - ls.BuildingWidth * 0.5f, mid + ls.BuildingWidth * 0.5f,
                                 ls.Depth - ls.BuildingDepth, ls.Depth);
  b.Box.Center = foot.Center(s.KerbHeight + ls.BuildingHeight * 0.5f);
  b.Box.Size = {ls.BuildingWidth, ls.BuildingHeight, ls.BuildingDepth};
  b.Box.YawDegrees = CitySideYaw(ls.Side);
  b.Door = SidePoint(inner, ls.Side, mid, ls.Depth - ls.BuildingDepth - 1.0f, s.KerbHeight);
  lot.Building = static_cast<int>(L.Buildings.size());
  L.Buildings.push_back(b);

  FitOutLot(g, lot, ls, inner, mid);
  L.Lots.push_back(std::move(lot));
}

// The strip of a block side, cut round the driveways on it.
void AddStrips(CityLayout& L, int block, int road, CitySide side, CityRect strip) {
  const bool alongX = side == CitySide::North || side == CitySide::South;
  std::vector<std::pair<float, float>> cuts;
  for (const CityDriveway& d : L.Driveways)
    if (d.KerbSide == side && Overlaps(d.Area, strip))
      cuts.push_back(alongX ? std::pair{d.Area.MinX, d.Area.MaxX} : std::pair{d.Area.MinZ, d.Area.MaxZ});
  std::sort(cuts.begin(), cuts.end());
  float from = alongX ? strip.MinX : strip.MinZ;
  const float last = alongX ? strip.MaxX : strip.MaxZ;
  const auto emit = [&](float a, float b) {
    if (b - a < 0.05f) return;
    CityRect r = strip;
    if (alongX) {
      r.MinX = a;
      r.MaxX = b;
    } else {
      r.MinZ = a;
      r.MaxZ = b;
    }
    L.Sidewalks.push_back({r, side, block, road});
  };
  for (const auto& [a, b] : cuts) {
    emit(from, a);
    from = b;
  }
  emit(from, last);
}

}  // namespace

void GenerateBlocksAndLots(CityGen& g) {
  const CitySettings& s = g.S;
  CityLayout& L = g.L;
  const int n = s.BlockCount;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      CityBlock b;
      b.Column = c;
      b.Row = r;
      b.Outer = s.BlockOuter(c, r);
      b.Inner = s.BlockInner(c, r);
      b.Square = c == s.SquareColumn() && r == s.SquareRow();
      L.Blocks.push_back(b);
    }

  for (const CityLotSettings& ls : s.Lots) AddLot(g, ls);

  for (int index = 0; index < static_cast<int>(L.Blocks.size()); ++index) {
    const CityBlock& b = L.Blocks[index];
    for (CitySide side : kSides) {
      const int road = RoadOfSide(n, b.Column, b.Row, side);
      CityRect strip;
      switch (side) {
        case CitySide::South: strip = {b.Outer.MinX, b.Outer.MinZ, b.Outer.MaxX, b.Inner.MinZ}; break;
        case CitySide::North: strip = {b.Outer.MinX, b.Inner.MaxZ, b.Outer.MaxX, b.Outer.MaxZ}; break;
        case CitySide::West: strip = {b.Outer.MinX, b.Inner.MinZ, b.Inner.MinX, b.Inner.MaxZ}; break;
        case CitySide::East: strip = {b.Inner.MaxX, b.Inner.MinZ, b.Outer.MaxX, b.Inner.MaxZ}; break;
      }
      AddStrips(L, index, road, side, strip);
    }
  }

  // The outer ring, across the perimeter roads from the blocks; its kerbs face inwards.
  const CityRect& G = L.Grid;
  const CityRect& T = L.Town;
  L.Sidewalks.push_back({{T.MinX, T.MinZ, T.MaxX, G.MinZ}, Opposite(CitySide::South), -1, n + 1});
  L.Sidewalks.push_back({{T.MinX, G.MaxZ, T.MaxX, T.MaxZ}, Opposite(CitySide::North), -1, n + 1 + n});
  L.Sidewalks.push_back({{T.MinX, G.MinZ, G.MinX, G.MaxZ}, Opposite(CitySide::West), -1, 0});
  L.Sidewalks.push_back({{G.MaxX, G.MinZ, T.MaxX, G.MaxZ}, Opposite(CitySide::East), -1, n});
}

}  // namespace game::detail
