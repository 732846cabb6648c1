// A block as one piece: its sidewalk ring with kerbs and driveway ramps, its land (lawn and
// calçada in the square, concrete in the lots), its buildings, props and lamps. And the outskirts: the outer sidewalk ring, open ground and the edge wall.
#include <cmath>

#include "game/Enviroment/City/CityPieceSteps.h"

namespace game::detail {

using eng::Vec3;

namespace {

constexpr float kOverlayLift = 0.01f;  // painted or paved areas drawn just above the land

CityMaterial SidewalkMaterial(const CityLook& k) {
  return SurfaceMaterial("Sidewalk", k.Sidewalk, 0.15f, CityTexture::SidewalkTiles, {1.6f, 1.6f});
}
CityMaterial KerbMaterial(const CityLook& k) { return SurfaceMaterial("Kerb", k.Kerb, 0.2f, CityTexture::Kerb, {2, 0.3f}); }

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
  const int paving = piece.Flat.PartOf(SidewalkMaterial(L.Look));
  const int kerb = piece.Flat.PartOf(KerbMaterial(L.Look));
  piece.Flat.AddQuad(paving, road0, lot0, lot1, road1, normal);
  piece.Ground.AddQuad(road0, lot0, lot1, road1, normal);
  piece.NavOf(CityNavArea::Sidewalk).AddQuad(road0, lot0, lot1, road1, normal);
  const Vec3 along = (road1 - road0).Normalized();
  for (int end = 0; end < 2; ++end) {
    const Vec3 r0 = end == 0 ? road0 : road1, l0 = end == 0 ? lot0 : lot1;
    const Vec3 inward = end == 0 ? along : -along;  // the face is seen from the ramp
    const Vec3 a = r0, b = r0 + Vec3(0, h, 0), c = l0;
    piece.Flat.AddTriangle(kerb, a, b, c, inward);
    piece.Ground.AddTriangle(a, b, c, inward);
  }
}

void AddSquareOverlays(const CityLayout& L, CityPiece& piece) {
  const CitySquare& q = L.Square;
  // The calçada: small black and white stones laid in waves, paths and plaza alike (their
  // pictures follow the world's x and z, so the waves run on from one into the other).
  CityMaterial calcada = SurfaceMaterial("Paving", L.Look.Paving, 0.2f, CityTexture::Calcada, {2.4f, 2.4f});
  calcada.Secondary = {0.17f, 0.17f, 0.18f, 1};
  const int paving = piece.Flat.PartOf(calcada);
  const float y = L.KerbHeight + kOverlayLift;
  piece.Flat.AddDisc(paving, {q.Center.x, y, q.Center.z}, q.PlazaRadius, 48);
  const float w = q.PathHalfWidth, cx = q.Center.x, cz = q.Center.z, r = q.PlazaRadius - 0.5f;
  const CityRect& a = q.Area;
  piece.Flat.AddRect(paving, {cx - w, cz + r, cx + w, a.MaxZ}, y);
  piece.Flat.AddRect(paving, {cx - w, a.MinZ, cx + w, cz - r}, y);
  piece.Flat.AddRect(paving, {cx + r, cz - w, a.MaxX, cz + w}, y);
  piece.Flat.AddRect(paving, {a.MinX, cz - w, cx - r, cz + w}, y);
}

}  // namespace

void AddSidewalkStrip(const CityLayout& L, const CitySidewalk& strip, CityPiece& piece) {
  const float h = L.KerbHeight;
  const int paving = piece.Flat.PartOf(SidewalkMaterial(L.Look));
  const int kerb = piece.Flat.PartOf(KerbMaterial(L.Look));
  const CityRect& r = strip.Area;
  piece.AddSurface(r, h, paving, CityNavArea::Sidewalk);
  // A kerb face wherever an edge of the strip drops to a road.
  const Vec3 c[4] = {{r.MinX, 0, r.MinZ}, {r.MinX, 0, r.MaxZ}, {r.MaxX, 0, r.MaxZ}, {r.MaxX, 0, r.MinZ}};
  for (int i = 0; i < 4; ++i) {
    const Vec3 a = c[i], b = c[(i + 1) % 4];
    const Vec3 mid = (a + b) * 0.5f;
    const Vec3 out = (mid - r.Center()).Normalized();
    if (!OnAnyRoad(L, mid + out * 0.05f)) continue;
    piece.Flat.AddQuad(kerb, a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
    piece.Ground.AddQuad(a, a + Vec3(0, h, 0), b + Vec3(0, h, 0), b, out);
    AddKerbOcclusion(a, b, out, 0.35f, 0.3f, piece);
  }
}

void BuildBlockPiece(const CityLayout& L, int blockIndex, CityPiece& piece) {
  const CityBlock& block = L.Blocks[blockIndex];
  const CityLook& k = L.Look;
  const float h = L.KerbHeight;
  piece.Name = "Block " + std::to_string(block.Column) + " " + std::to_string(block.Row);
  CityVisualMesh& v = piece.Visual;
  CityVisualMesh& flat = piece.Flat;

  for (const CitySidewalk& w : L.Sidewalks)
    if (w.Block == blockIndex) AddSidewalkStrip(L, w, piece);
  for (const CityDriveway& d : L.Driveways)
    if (L.Lots[d.Lot].Block == blockIndex) AddDriveway(L, d, piece);

  if (block.Square) {
    piece.AddSurface(block.Inner, h, flat.PartOf(SurfaceMaterial("Grass", k.Grass, 0.1f, CityTexture::Grass, {4, 4})),
                     CityNavArea::Sidewalk);
    AddSquareOverlays(L, piece);
  } else {
    piece.AddSurface(block.Inner, h,
                     flat.PartOf(SurfaceMaterial("BlockGround", k.BlockGround, 0.1f, CityTexture::Dirt, {4, 4})),
                     CityNavArea::Walkable);
  }
  for (const CityLot& lot : L.Lots) {
    if (lot.Block != blockIndex) continue;
    flat.AddRect(flat.PartOf(SurfaceMaterial("LotGround", k.LotGround, 0.2f, CityTexture::Concrete, {6, 6})), lot.Area,
                 h + kOverlayLift);
    if (lot.Canopy)
      v.AddBox(v.PartOf(SurfaceMaterial("Canopy", k.Canopy, 0.4f, CityTexture::PaintedMetal, {2, 2})), *lot.Canopy, true);
  }

  for (const CityBuilding& b : L.Buildings) {
    if (b.Block != blockIndex) continue;
    AddBuilding(L, b, piece);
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
  const int grass = piece.Flat.PartOf(SurfaceMaterial("Grass", L.Look.Grass, 0.1f, CityTexture::Grass, {4, 4}));
  for (const CityRect& r : {CityRect{B.MinX, B.MinZ, B.MaxX, T.MinZ}, CityRect{B.MinX, T.MaxZ, B.MaxX, B.MaxZ},
                            CityRect{B.MinX, T.MinZ, T.MinX, T.MaxZ}, CityRect{T.MaxX, T.MinZ, B.MaxX, T.MaxZ}})
    if (r.Width() > 0 && r.Depth() > 0) piece.AddSurface(r, h, grass, CityNavArea::Walkable);
  for (const CityProp& p : L.Props)
    if (p.Block < 0) AddProp(L, p, piece);
  for (const CityLamp& lamp : L.Lamps)
    if (L.Sidewalks[lamp.Sidewalk].Block < 0) AddLampFixture(L, lamp, piece);
}

}  // namespace game::detail
