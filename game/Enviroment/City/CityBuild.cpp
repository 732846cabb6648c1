// BuildCity: the walk over the layout, the hand-over of each piece, and the small fixtures
// (props and lamps) that blocks and the outskirts share.
#include <cmath>
#include <cstdio>

#include "game/Enviroment/City/CityBuildTarget.h"
#include "game/Enviroment/City/CityPieceSteps.h"

namespace game {

using eng::Vec3;

const char* CityNavAreaName(CityNavArea area) {
  switch (area) {
    case CityNavArea::Walkable: return "Walkable";
    case CityNavArea::Sidewalk: return "Sidewalk";
    case CityNavArea::Road: return "Road";
  }
  // Reached only by a value outside the three enumerators, which then reads as the plain area.
  return "Walkable";
}

namespace detail {

// Puts one rectangle at one height into three meshes, so what is drawn, what is collided with and
// what is navigated stay in step. `flatPart` has to be a part index of Flat, since part numbers
// belong to the mesh that gave them.
void CityPiece::AddSurface(const CityRect& r, float y, int flatPart, CityNavArea area) {
  Flat.AddRect(flatPart, r, y);
  Ground.AddRect(r, y);
  NavOf(area).AddRect(r, y);
}

CityMaterial SurfaceMaterial(const char* name, eng::Rgba color, float smoothness, CityTexture texture, eng::Vec2 tile) {
  CityMaterial m{std::string("City/") + name, color, smoothness};
  m.Texture = texture;
  m.Tile = tile;
  return m;
}

CityMaterial OcclusionMaterial() {
  CityMaterial m{"City/Occlusion", {0, 0, 0, 1}, 0};
  m.Overlay = true;
  return m;
}

// The colour goes into the name as two hex digits per channel, so equal colours give equal names:
// {0.5, 0, 1} becomes 128, 0, 255 and ends in "#8000FF". Alpha is left out of the name.
CityMaterial ColourMaterial(const char* kind, eng::Rgba c, float smoothness) {
  // Clamping to 0..1 first keeps each channel within two hex digits, so the text is seven
  // characters and fits its buffer.
  const auto byte = [](float v) { return static_cast<unsigned>(std::lround(eng::Clamp01(v) * 255.0f)); };
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return {std::string("City/") + kind + "/" + hex, c, smoothness};
}

// Everything sent between BeginPiece and EndPiece belongs to this piece. Empty meshes are skipped,
// so a target gets no call for them.
void EmitPiece(CityPiece& piece, const CityLook& look, CityBuildTarget& target) {
  target.BeginPiece(piece.Name);
  if (!piece.Ground.Empty()) target.AddGroundMesh(piece.Ground);
  for (const CityBox& b : piece.Solids) target.AddStaticBox(b);
  for (const CityVisualMesh* m : {&piece.Flat, &piece.Details, &piece.Visual, &piece.Fixtures})
    if (!m->Empty()) target.AddVisualMesh(*m);
  for (CityNavArea area : {CityNavArea::Walkable, CityNavArea::Sidewalk, CityNavArea::Road})
    if (!piece.NavOf(area).Empty()) target.AddNavTriangles(piece.NavOf(area), area);
  // The same boxes as the static ones above: whatever blocks movement physically is also what
  // paths go round.
  for (const CityBox& b : piece.Solids) target.AddNavObstacle(b);
  for (const CityBox& b : piece.SidewalkMarks) target.MarkNavArea(b, CityNavArea::Sidewalk);
  for (const CityLamp* lamp : piece.Lamps) target.AddLamp(*lamp, look);
  target.EndPiece();
}

// The prop's own box is its only solid. Crowns, the fountain's column and its water are drawn but
// add no collision.
void AddProp(const CityLayout& L, const CityProp& prop, CityPiece& piece) {
  const CityLook& k = L.Look;
  CityVisualMesh& v = piece.Visual;
  const CityBox& b = prop.Box;
  piece.Solids.push_back(b);
  const float ground = b.Bottom();
  switch (prop.Kind) {
    case CityPropKind::Tree: {
      v.AddBox(v.PartOf(SurfaceMaterial("Trunk", k.Trunk, 0.1f, CityTexture::Bark, {1, 2})), b);
      const int leaves = v.PartOf(SurfaceMaterial("Foliage", k.Foliage, 0.1f, CityTexture::Leaves, {2, 2}));
      const float top = b.Top();
      // The crown is two stacked boxes: this one spans 0 to 2.4 above the trunk's top, the next
      // 2.4 to 3.6, so they meet without a gap.
      v.AddBox(leaves, CityBox{{b.Center.x, top + 1.2f, b.Center.z}, {3.6f, 2.4f, 3.6f}, 45}, true);
      v.AddBox(leaves, CityBox{{b.Center.x, top + 3.0f, b.Center.z}, {2.4f, 1.2f, 2.4f}, 0});
      // The shade of the crown on the ground, and the trunk's foot.
      AddDiscOcclusion({b.Center.x, ground, b.Center.z}, 2.8f, 0.3f, piece);
      AddFootOcclusion(b, ground, 0.35f, 0.35f, piece);
      break;
    }
    case CityPropKind::Bench:
      v.AddBox(v.PartOf(SurfaceMaterial("Bench", k.Bench, 0.2f, CityTexture::Wood, {2, 0.6f})), b);
      AddFootOcclusion(b, ground, 0.4f, 0.45f, piece);
      break;
    case CityPropKind::Fountain: {
      const int stone = v.PartOf(SurfaceMaterial("Fountain", k.Fountain, 0.4f, CityTexture::Stone, {2, 2}));
      v.AddBox(stone, b);
      v.AddBox(stone, CityBox{{b.Center.x, b.Top() + 1.1f, b.Center.z}, {0.8f, 2.2f, 0.8f}, 0});
      // Water in the basin, inside its rim.
      const CityRect basin = FootprintOf(b).Expanded(-0.35f);
      // Raised 0.02 above the box's top face, because two faces at the same height would flicker
      // against each other.
      v.AddRect(v.PartOf(SurfaceMaterial("Water", {0.2f, 0.46f, 0.58f, 1}, 0.92f)), basin, b.Top() + 0.02f);
      AddFootOcclusion(b, ground, 0.8f, 0.4f, piece);
      break;
    }
    case CityPropKind::Pump:
      v.AddBox(v.PartOf(SurfaceMaterial("Canopy", k.Canopy, 0.4f, CityTexture::PaintedMetal, {2, 2})), b);
      AddFootOcclusion(b, ground, 0.5f, 0.4f, piece);
      break;
    case CityPropKind::CanopyPost:
    case CityPropKind::Wall:
      v.AddBox(v.PartOf(SurfaceMaterial("Wall", k.Wall, 0.15f, CityTexture::Plaster, {3, 3})), b);
      AddFootOcclusion(b, ground, 0.6f, 0.35f, piece);
      break;
  }
}

void AddLampFixture(const CityLayout& L, const CityLamp& lamp, CityPiece& piece) {
  const CityLook& k = L.Look;
  CityVisualMesh& v = piece.Fixtures;
  const int metal = v.PartOf(SurfaceMaterial("LampPole", k.LampPole, 0.5f));
  const Vec3 out = lamp.Light - lamp.Base;
  // Only the horizontal reach counts: an offset of (3, 7, 4) gives an overhang of 5.
  const float overhang = std::sqrt(out.x * out.x + out.z * out.z);
  // Boxes are placed by their centre, so half the height is added to stand the pole's foot on the
  // base.
  const CityBox pole{lamp.Base + Vec3(0, lamp.Height * 0.5f, 0), {0.2f, lamp.Height, 0.2f}, lamp.YawDegrees};
  v.AddBox(metal, pole);
  AddSpotOcclusion(lamp.Base, 0.45f, 0.4f, piece);
  piece.Solids.push_back(pole);
  // A light straight above its pole needs no arm.
  if (overhang > 0.05f) {
    // The arm is 0.12 thick, so a centre 0.06 below the pole's top makes the two tops flush.
    const Vec3 mid = lamp.Base + Vec3(out.x * 0.5f, lamp.Height - 0.06f, out.z * 0.5f);
    // The length lies along the box's own z axis, so the lamp's yaw must match the direction from
    // base to light for the arm to join them.
    v.AddBox(metal, CityBox{mid, {0.12f, 0.12f, overhang}, lamp.YawDegrees});
  }
  const CityMaterial head = SurfaceMaterial("LampHead", k.LampColor, 0.6f);
  v.AddBox(v.PartOf(head), CityBox{lamp.Light - Vec3(0, 0.12f, 0), {0.35f, 0.15f, 0.6f}, lamp.YawDegrees}, true);
  // Keeps a pointer, not a copy: the lamp must live in the layout until EmitPiece has read it, so
  // never pass a temporary.
  piece.Lamps.push_back(&lamp);
}

namespace {

void EmitMarkers(const CityLayout& L, CityBuildTarget& target) {
  target.BeginPiece("Markers");
  for (std::size_t i = 0; i < L.SpawnPoints.size(); ++i)
    target.AddMarker({CityMarkerKind::SpawnPoint, "SpawnPoint " + std::to_string(i), L.SpawnPoints[i], {}, 0, -1});
  for (const CitySafeZone& z : L.SafeZones)
    target.AddMarker({CityMarkerKind::SafeZone, "SafeZone " + z.Name, {z.Center, 0}, z.Size, z.Radius, -1});
  // Lot markers are named by kind, so two lots of one kind share names; the index `i` tells them
  // apart.
  for (int i = 0; i < static_cast<int>(L.Lots.size()); ++i) {
    const CityLot& lot = L.Lots[i];
    const std::string kind = CityLotKindName(lot.Kind);
    target.AddMarker({CityMarkerKind::LotEntrance, kind, lot.Entrance, {}, 0, i});
    // The number follows the order in which FitOutLot added the points, so reordering them there
    // renames markers. For a Concessionaria, 0 is the sales counter and 1 the delivery spot.
    for (std::size_t s = 0; s < lot.ServicePoints.size(); ++s)
      target.AddMarker({CityMarkerKind::ServicePoint, kind + " Service " + std::to_string(s), lot.ServicePoints[s], {}, 0, i});
    for (std::size_t s = 0; s < lot.ParkingSpots.size(); ++s)
      target.AddMarker({CityMarkerKind::ParkingSpot, kind + " Parking " + std::to_string(s), lot.ParkingSpots[s], {}, 0, i});
  }
  target.EndPiece();
}

}  // namespace
}  // namespace detail

// Each road and block piece is destroyed at the end of its loop turn, so a target that needs its
// meshes later must copy them during the call. With no roads or blocks, the outskirts and marker
// pieces are still sent.
void BuildCity(const CityLayout& layout, CityBuildTarget& target) {
  for (int r = 0; r < static_cast<int>(layout.Roads.size()); ++r) {
    detail::CityPiece piece;
    detail::BuildRoadPiece(layout, r, piece);
    detail::EmitPiece(piece, layout.Look, target);
  }
  for (int b = 0; b < static_cast<int>(layout.Blocks.size()); ++b) {
    detail::CityPiece piece;
    detail::BuildBlockPiece(layout, b, piece);
    detail::EmitPiece(piece, layout.Look, target);
  }
  detail::CityPiece outskirts;
  detail::BuildOutskirtsPiece(layout, outskirts);
  detail::EmitPiece(outskirts, layout.Look, target);
  detail::EmitMarkers(layout, target);
}

}  // namespace game
