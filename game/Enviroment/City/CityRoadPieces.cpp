// A road line as one piece: its asphalt (the intersections go with the north-south lines),
// the avenue medians, zebra crossings and lane markings.
#include <algorithm>

#include "game/Enviroment/City/CityPieceSteps.h"

namespace game::detail {

using eng::Vec3;

namespace {

constexpr float kPaintLift = 0.01f;  // markings float just above the asphalt

// A raised island: grass on top, kerb stone round it, all solid ground.
void AddMedian(const CityLayout& L, const CityRect& r, CityPiece& piece) {
  const float h = L.KerbHeight;
  const int top = piece.Flat.PartOf(SurfaceMaterial("Grass", L.Look.Grass, 0.1f, CityTexture::Grass, {4, 4}));
  const int side = piece.Flat.PartOf(SurfaceMaterial("Kerb", L.Look.Kerb, 0.2f, CityTexture::Kerb, {2, 0.3f}));
  piece.AddSurface(r, h, top, CityNavArea::Walkable);
  const Vec3 c[4] = {{r.MinX, 0, r.MinZ}, {r.MinX, 0, r.MaxZ}, {r.MaxX, 0, r.MaxZ}, {r.MaxX, 0, r.MinZ}};
  for (int i = 0; i < 4; ++i) {
    const Vec3 a = c[i], b = c[(i + 1) % 4];
    const Vec3 out = (a + b) * 0.5f - r.Center();
    piece.Flat.AddQuad(side, a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
    piece.Ground.AddQuad(a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
    AddKerbOcclusion(a, b, out.Normalized(), 0.3f, 0.25f, piece);
  }
}

// Bars along the traffic, across the whole road.
void AddZebra(const CityRoad& road, const CityCrossing& c, int paint, CityPiece& piece) {
  constexpr float kBar = 0.5f, kPitch = 1.0f, kInset = 0.3f;
  const CityRect& a = c.Area;
  if (road.AlongZ) {
    for (float x = a.MinX + kInset; x + kBar <= a.MaxX - kInset + 1e-3f; x += kPitch)
      piece.Details.AddRect(paint, {x, a.MinZ + 0.2f, x + kBar, a.MaxZ - 0.2f}, kPaintLift);
  } else {
    for (float z = a.MinZ + kInset; z + kBar <= a.MaxZ - kInset + 1e-3f; z += kPitch)
      piece.Details.AddRect(paint, {a.MinX + 0.2f, z, a.MaxX - 0.2f, z + kBar}, kPaintLift);
  }
}

// A line along the road at `offset` from its centre, from `from` to `to` along its length,
// solid or dashed.
void AddLine(const CityRoad& road, float offset, float from, float to, float width, bool dashed, int paint,
             CityPiece& piece) {
  constexpr float kDash = 3.0f, kGap = 5.0f;
  const float step = dashed ? kDash + kGap : to - from;
  for (float s = from; s < to - 0.1f; s += step) {
    const float e = dashed ? std::min(s + kDash, to) : to;
    const float c = road.Coordinate + offset;
    const CityRect r = road.AlongZ ? CityRect{c - width * 0.5f, s, c + width * 0.5f, e}
                                   : CityRect{s, c - width * 0.5f, e, c + width * 0.5f};
    piece.Details.AddRect(paint, r, kPaintLift);
  }
}

}  // namespace

void BuildRoadPiece(const CityLayout& L, int roadIndex, CityPiece& piece) {
  const CityRoad& road = L.Roads[roadIndex];
  piece.Name = std::string(road.Avenue ? "Avenue " : "Street ") + (road.AlongZ ? "NS " : "EW ") + std::to_string(road.Index);
  const int asphalt = piece.Flat.PartOf(SurfaceMaterial("Asphalt", L.Look.Asphalt, 0.3f, CityTexture::Asphalt, {4, 4}));
  auto paint = [&](const char* name, eng::Rgba color) {
    CityMaterial m = SurfaceMaterial(name, color, 0.2f, CityTexture::LanePaint, {1.5f, 1.5f});
    m.Secondary = L.Look.Asphalt;  // worn through to the asphalt
    return piece.Details.PartOf(m);
  };
  const int white = paint("LaneWhite", L.Look.LaneWhite);
  const int yellow = paint("LaneYellow", L.Look.LaneYellow);
  const float cw = L.Look.CrossingWidth;

  for (const CityRoadSegment& seg : L.Segments) {
    if (seg.Road != roadIndex) continue;
    piece.AddSurface(seg.Area, 0, asphalt, CityNavArea::Road);
    // Markings between the crossings: a double yellow line down a street; dashed white
    // lines between the lanes of an avenue (its median parts the two directions).
    const float from = (road.AlongZ ? seg.Area.MinZ : seg.Area.MinX) + cw + 1;
    const float to = (road.AlongZ ? seg.Area.MaxZ : seg.Area.MaxX) - cw - 1;
    if (!road.Avenue) {
      AddLine(road, -0.12f, from, to, 0.12f, false, yellow, piece);
      AddLine(road, 0.12f, from, to, 0.12f, false, yellow, piece);
    }
    for (int k = 0; k + 1 < road.LanesPerDirection; ++k) {
      const float offset = road.MedianWidth * 0.5f + (k + 1) * road.LaneWidth;
      AddLine(road, offset, from, to, 0.12f, true, white, piece);
      AddLine(road, -offset, from, to, 0.12f, true, white, piece);
    }
  }
  if (road.AlongZ)
    for (const CityIntersection& x : L.Intersections)
      if (x.I == road.Index) piece.AddSurface(x.Area, 0, asphalt, CityNavArea::Road);
  for (const CityMedian& m : L.Medians)
    if (m.Road == roadIndex) AddMedian(L, m.Area, piece);
  for (const CityCrossing& c : L.Crossings) {
    if (c.Road != roadIndex) continue;
    AddZebra(road, c, white, piece);
    piece.SidewalkMarks.push_back({c.Area.Center(0), {c.Area.Width(), 0.8f, c.Area.Depth()}, 0});
  }
}

}  // namespace game::detail
