// A block as one piece: its sidewalk ring with kerbs and driveway ramps, its land (lawn and
// paving in the square, concrete in the lots), its buildings with their windows, props and
// lamps. And the outskirts: the outer sidewalk ring, open ground and the edge wall.
#include <cmath>

#include "game/Enviroment/City/CityPieceSteps.h"

namespace game::detail {

using eng::Vec3;

namespace {

constexpr float kOverlayLift = 0.01f;  // painted or paved areas drawn just above the land

bool OnAnyRoad(const CityLayout& L, Vec3 p) {
  for (const CityRoad& r : L.Roads)
    if (r.Area.Contains(p)) return true;
  return false;
}

// The ramp across the sidewalk, from the road's edge up to the lot, and the two small faces
// where it meets the raised sidewalk either side.
void AddDriveway(const CityLayout& L, const CityDriveway& d, CityPiece& piece) {
  const float h = L.KerbHeight;
  const CityRect& r = d.Area;
  const Vec3 out = CitySideDirection(d.KerbSide);
  // Corners: along the kerb edge (road level) and along the lot edge (kerb height).
  Vec3 road0, road1, lot0, lot1;
  switch (d.KerbSide) {
    case CitySide::North: road0 = {r.MinX, 0, r.MaxZ}, road1 = {r.MaxX, 0, r.MaxZ}, lot0 = {r.MinX, h, r.MinZ}, lot1 = {r.MaxX, h, r.MinZ}; break;
    case CitySide::South: road0 = {r.MinX, 0, r.MinZ}, road1 = {r.MaxX, 0, r.MinZ}, lot0 = {r.MinX, h, r.MaxZ}, lot1 = {r.MaxX, h, r.MaxZ}; break;
    case CitySide::East: road0 = {r.MaxX, 0, r.MinZ}, road1 = {r.MaxX, 0, r.MaxZ}, lot0 = {r.MinX, h, r.MinZ}, lot1 = {r.MinX, h, r.MaxZ}; break;
    case CitySide::West: road0 = {r.MinX, 0, r.MinZ}, road1 = {r.MinX, 0, r.MaxZ}, lot0 = {r.MaxX, h, r.MinZ}, lot1 = {r.MaxX, h, r.MaxZ}; break;
  }
  const float across = (d.KerbSide == CitySide::North || d.KerbSide == CitySide::South) ? r.Depth() : r.Width();
  const Vec3 normal = (Vec3::Up() * across + out * h).Normalized();
  const int paving = piece.Visual.PartOf(SurfaceMaterial("Sidewalk", L.Look.Sidewalk));
  const int kerb = piece.Visual.PartOf(SurfaceMaterial("Kerb", L.Look.Kerb));
  piece.Visual.AddQuad(paving, road0, lot0, lot1, road1, normal);
  piece.Ground.AddQuad(road0, lot0, lot1, road1, normal);
  piece.NavOf(CityNavArea::Sidewalk).AddQuad(road0, lot0, lot1, road1, normal);
  const Vec3 along = (road1 - road0).Normalized();
  for (int end = 0; end < 2; ++end) {
    const Vec3 r0 = end == 0 ? road0 : road1, l0 = end == 0 ? lot0 : lot1;
    const Vec3 inward = end == 0 ? along : -along;  // the face is seen from the ramp
    const Vec3 a = r0, b = r0 + Vec3(0, h, 0), c = l0;
    piece.Visual.AddTriangle(kerb, a, b, c, inward);
    piece.Ground.AddTriangle(a, b, c, inward);
  }
}

void AddWindows(const CityBuilding& b, int glass, CityVisualMesh& v) {
  constexpr float kFloor = 3.0f, kSill = 1.0f, kPane = 1.3f, kInset = 0.8f, kLift = 0.03f;
  const CityBox& box = b.Box;
  const int floors = static_cast<int>((box.Size.y - 0.8f) / kFloor);
  if (floors < 1) return;
  const std::vector<eng::Vec2> plan = box.Corners();
  for (int i = 0; i < 4; ++i) {
    const eng::Vec2 p0 = plan[i], p1 = plan[(i + 1) % 4];
    const Vec3 a{p0.x, 0, p0.y}, c{p1.x, 0, p1.y};
    const float length = Vec3::Distance(a, c);
    if (length < 2 * kInset + 1) continue;
    const Vec3 dir = (c - a) / length;
    const Vec3 mid = (a + c) * 0.5f;
    const Vec3 out = Vec3(mid.x - box.Center.x, 0, mid.z - box.Center.z).Normalized();
    const Vec3 s = a + dir * kInset + out * kLift, e = c - dir * kInset + out * kLift;
    for (int f = 0; f < floors; ++f) {
      const float y0 = box.Bottom() + f * kFloor + kSill, y1 = y0 + kPane;
      v.AddQuad(glass, {s.x, y0, s.z}, {s.x, y1, s.z}, {e.x, y1, e.z}, {e.x, y0, e.z}, out);
    }
  }
}

void AddSquareOverlays(const CityLayout& L, CityPiece& piece) {
  const CitySquare& q = L.Square;
  const int paving = piece.Visual.PartOf(SurfaceMaterial("Paving", L.Look.Paving));
  const float y = L.KerbHeight + kOverlayLift;
  piece.Visual.AddDisc(paving, {q.Center.x, y, q.Center.z}, q.PlazaRadius, 32);
  const float w = q.PathHalfWidth, cx = q.Center.x, cz = q.Center.z, r = q.PlazaRadius - 0.5f;
  const CityRect& a = q.Area;
  piece.Visual.AddRect(paving, {cx - w, cz + r, cx + w, a.MaxZ}, y);
  piece.Visual.AddRect(paving, {cx - w, a.MinZ, cx + w, cz - r}, y);
  piece.Visual.AddRect(paving, {cx + r, cz - w, a.MaxX, cz + w}, y);
  piece.Visual.AddRect(paving, {a.MinX, cz - w, cx - r, cz + w}, y);
}

}  // namespace

void AddSidewalkStrip(const CityLayout& L, const CitySidewalk& strip, CityPiece& piece) {
  const float h = L.KerbHeight;
  const int paving = piece.Visual.PartOf(SurfaceMaterial("Sidewalk", L.Look.Sidewalk));
  const int kerb = piece.Visual.PartOf(SurfaceMaterial("Kerb", L.Look.Kerb));
  const CityRect& r = strip.Area;
  piece.AddSurface(r, h, paving, CityNavArea::Sidewalk);
  // A kerb face wherever an edge of the strip drops to a road.
  const Vec3 c[4] = {{r.MinX, 0, r.MinZ}, {r.MinX, 0, r.MaxZ}, {r.MaxX, 0, r.MaxZ}, {r.MaxX, 0, r.MinZ}};
  for (int i = 0; i < 4; ++i) {
    const Vec3 a = c[i], b = c[(i + 1) % 4];
    const Vec3 mid = (a + b) * 0.5f;
    const Vec3 out = (mid - r.Center()).Normalized();
    if (!OnAnyRoad(L, mid + out * 0.05f)) continue;
    piece.Visual.AddQuad(kerb, a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
    piece.Ground.AddQuad(a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
  }
}

void BuildBlockPiece(const CityLayout& L, int blockIndex, CityPiece& piece) {
  const CityBlock& block = L.Blocks[blockIndex];
  const CityLook& k = L.Look;
  const float h = L.KerbHeight;
  piece.Name = "Block " + std::to_string(block.Column) + " " + std::to_string(block.Row);
  CityVisualMesh& v = piece.Visual;

  for (const CitySidewalk& w : L.Sidewalks)
    if (w.Block == blockIndex) AddSidewalkStrip(L, w, piece);
  for (const CityDriveway& d : L.Driveways)
    if (L.Lots[d.Lot].Block == blockIndex) AddDriveway(L, d, piece);

  if (block.Square) {
    piece.AddSurface(block.Inner, h, v.PartOf(SurfaceMaterial("Grass", k.Grass)), CityNavArea::Sidewalk);
    AddSquareOverlays(L, piece);
  } else {
    piece.AddSurface(block.Inner, h, v.PartOf(SurfaceMaterial("BlockGround", k.BlockGround)), CityNavArea::Walkable);
  }
  for (const CityLot& lot : L.Lots) {
    if (lot.Block != blockIndex) continue;
    v.AddRect(v.PartOf(SurfaceMaterial("LotGround", k.LotGround)), lot.Area, h + kOverlayLift);
    if (lot.Canopy) v.AddBox(v.PartOf(SurfaceMaterial("Canopy", k.Canopy, 0.4f)), *lot.Canopy, true);
  }

  const int glass = v.PartOf(SurfaceMaterial("Window", k.Window, 0.85f));
  for (const CityBuilding& b : L.Buildings) {
    if (b.Block != blockIndex) continue;
    v.AddBox(v.PartOf(ColourMaterial("Facade", b.Color)), v.PartOf(ColourMaterial("Roof", b.RoofColor)), b.Box);
    AddWindows(b, glass, v);
    piece.Solids.push_back(b.Box);
  }
  for (const CityProp& p : L.Props)
    if (p.Block == blockIndex) AddProp(L, p, piece);
  for (const CityLamp& lamp : L.Lamps)
    if (L.Sidewalks[lamp.Sidewalk].Block == blockIndex) AddLampFixture(L, lamp, piece);
}

void BuildOutskirtsPiece(const CityLayout& L, CityPiece& piece) {
  piece.Name = "Outskirts";
  const float h = L.KerbHeight;
  for (const CitySidewalk& w : L.Sidewalks)
    if (w.Block < 0) AddSidewalkStrip(L, w, piece);
  const CityRect B = L.Bounds(), T = L.Town;
  const int grass = piece.Visual.PartOf(SurfaceMaterial("Grass", L.Look.Grass));
  for (const CityRect& r : {CityRect{B.MinX, B.MinZ, B.MaxX, T.MinZ}, CityRect{B.MinX, T.MaxZ, B.MaxX, B.MaxZ},
                            CityRect{B.MinX, T.MinZ, T.MinX, T.MaxZ}, CityRect{T.MaxX, T.MinZ, B.MaxX, T.MaxZ}})
    if (r.Width() > 0 && r.Depth() > 0) piece.AddSurface(r, h, grass, CityNavArea::Walkable);
  for (const CityProp& p : L.Props)
    if (p.Block < 0) AddProp(L, p, piece);
  for (const CityLamp& lamp : L.Lamps)
    if (L.Sidewalks[lamp.Sidewalk].Block < 0) AddLampFixture(L, lamp, piece);
}

}  // namespace game::detail
