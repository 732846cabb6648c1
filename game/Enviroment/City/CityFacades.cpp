// A building's look: walls cut into bays and floors so that each bay of each floor shows one
// facade picture (ground floor, upper floors, the entrance bay in the middle of its front),
// the feet of the walls darkened by baked occlusion, and a roof: clay tiles on a gable over
// the low houses with tiled roofs, a flat slab on the rest.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/Enviroment/City/CityPieceSteps.h"

namespace game::detail {

using eng::Rgba;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr float kFloor = 3.0f;        // floor height the pictures are drawn for
constexpr float kBay = 3.2f;          // bay width they are drawn for
constexpr float kFootDark = 0.62f;    // occlusion at the foot of a wall
constexpr float kFootReach = 0.9f;    // height the darkening fades out by
constexpr float kEaves = 0.35f;       // how far a gable roof reaches past its walls

const char* StyleName(CityFacadeStyle s) {
  switch (s) {
    case CityFacadeStyle::Casa: return "Casa";
    case CityFacadeStyle::Sobrado: return "Sobrado";
    case CityFacadeStyle::Predio: return "Predio";
  }
  return "Casa";
}

// One material per style and part for every building: the wall's colour comes with the
// vertices.
CityMaterial FacadeMaterial(const CityBuilding& b, CityTexture part, Rgba glass) {
  const CityFacadeStyle style = FacadeStyleOf(b);
  const char* partName = part == CityTexture::FacadeUpper ? "Upper" : part == CityTexture::FacadeGround ? "Ground" : "Door";
  CityMaterial m{std::string("City/Facade/") + StyleName(style) + "/" + partName, Rgba::White(), 0.2f};
  m.Texture = part;
  m.Style = style;
  m.Secondary = glass;
  m.Tile = {1, 1};  // the walls' texture coordinates count bays and floors
  m.VertexTint = true;
  return m;
}

// Clay-coloured roofs (red well above green) are tiled; grey ones are concrete slabs.
bool TiledRoof(Rgba c) { return c.r > c.g * 1.35f && c.r > c.b * 1.6f; }

CityMaterial RoofMaterial(const CityBuilding& b) {
  const bool tiles = TiledRoof(b.RoofColor);
  CityMaterial m = ColourMaterial("Roof", b.RoofColor, tiles ? 0.25f : 0.15f);
  m.Texture = tiles ? CityTexture::RoofTiles : CityTexture::RoofSlab;
  m.Tile = tiles ? Vec2{2.5f, 2.5f} : Vec2{4, 4};
  return m;
}

// The wall's colour as its vertices carry it, with the occlusion `dark` in its alpha.
Rgba Tint(Rgba wall, float dark) { return {wall.r, wall.g, wall.b, dark}; }

// One wall quad from height y0 to y1 between plan points a and b, texture u from u0 to u1
// and v from v0 to v1, darkened from `dark0` at its foot to `dark1` at its top.
void WallQuad(CityVisualMesh& v, int part, Rgba wall, Vec3 a, Vec3 b, float y0, float y1, float u0, float u1, float v0,
              float v1, float dark0, float dark1, Vec3 out) {
  const Vec3 p[4] = {{a.x, y0, a.z}, {a.x, y1, a.z}, {b.x, y1, b.z}, {b.x, y0, b.z}};
  const Vec2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  const Rgba c[4] = {Tint(wall, dark0), Tint(wall, dark1), Tint(wall, dark1), Tint(wall, dark0)};
  v.AddQuad(part, p, uv, c, out);
}

// The ground floor of one side from plan point a to b: `bays` bays, the entrance in bay
// `door` (-1: none), with the foot of the wall darkened.
void GroundFloor(CityVisualMesh& v, int ground, int door, Rgba wall, Vec3 a, Vec3 b, int bays, int doorBay, float y0,
                 float height, Vec3 out) {
  const float split = std::min(kFootReach, height * 0.5f);
  auto column = [&](int part, float from, float to) {
    const Vec3 pa = Vec3::Lerp(a, b, from / bays), pb = Vec3::Lerp(a, b, to / bays);
    const float u0 = part == door ? 0.0f : from, u1 = part == door ? 1.0f : to;
    const float vs = split / height;
    WallQuad(v, part, wall, pa, pb, y0, y0 + split, u0, u1, 0, vs, kFootDark, 0.94f, out);
    WallQuad(v, part, wall, pa, pb, y0 + split, y0 + height, u0, u1, vs, 1, 0.94f, 1.0f, out);
  };
  if (doorBay < 0) {
    column(ground, 0, static_cast<float>(bays));
    return;
  }
  if (doorBay > 0) column(ground, 0, static_cast<float>(doorBay));
  column(door, static_cast<float>(doorBay), doorBay + 1.0f);
  if (doorBay + 1 < bays) column(ground, doorBay + 1.0f, static_cast<float>(bays));
}

// A gable over the box: the ridge along its longer side, tiles on both slopes, the gable
// ends in plaster of the facade's colour, and soffits under the eaves.
void GableRoof(const CityBuilding& b, CityVisualMesh& v) {
  const CityBox& box = b.Box;
  const std::vector<Vec2> plan = box.Corners();
  Vec3 c[4];
  for (int i = 0; i < 4; ++i) c[i] = {plan[i].x, box.Top(), plan[i].y};
  // Edge c0-c1 and c2-c3 are one pair of opposite sides; make them the long ones (eaves).
  if (Vec3::Distance(c[0], c[1]) < Vec3::Distance(c[1], c[2])) std::rotate(c, c + 1, c + 4);
  const float span = Vec3::Distance(c[1], c[2]);
  const float rise = std::min(2.2f, span * 0.18f);
  const Vec3 across = (c[2] - c[1]).Normalized();  // from eave c0-c1 to eave c3-c2
  const Vec3 ridge0 = (c[0] + c[3]) * 0.5f + Vec3(0, rise, 0), ridge1 = (c[1] + c[2]) * 0.5f + Vec3(0, rise, 0);
  const int tiles = v.PartOf(RoofMaterial(b));
  CityMaterial gableMat{"City/Gable", Rgba::White(), 0.2f};
  gableMat.Texture = CityTexture::Plaster;
  gableMat.Tile = {3, 3};
  gableMat.VertexTint = true;
  const int gable = v.PartOf(gableMat);
  const float slope = std::sqrt(rise * rise + span * span * 0.25f);
  const float drop = rise * kEaves / (span * 0.5f);
  for (int side = 0; side < 2; ++side) {
    // Eave edge (pushed out and down past the wall) and the ridge.
    const Vec3 e0 = side == 0 ? c[0] : c[3], e1 = side == 0 ? c[1] : c[2];
    const Vec3 outward = side == 0 ? -across : across;
    const Vec3 eave0 = e0 + outward * kEaves - Vec3(0, drop, 0), eave1 = e1 + outward * kEaves - Vec3(0, drop, 0);
    Vec3 normal = Vec3::Cross(e1 - e0, ridge0 - eave0).Normalized();
    if (normal.y < 0) normal = -normal;
    const float length = Vec3::Distance(e0, e1), rafter = slope + std::sqrt(kEaves * kEaves + drop * drop);
    const Vec3 p[4] = {eave0, ridge0, ridge1, eave1};
    const Vec2 uv[4] = {{0, 0}, {0, rafter}, {length, rafter}, {length, 0}};
    const Rgba w = Rgba::White();
    v.AddQuad(tiles, p, uv, {w, w, w, w}, normal);
    // The soffit: the underside of the eave, seen from the street.
    v.AddQuad(tiles, e0, eave0, eave1, e1, Vec3::Down());
  }
  for (int end = 0; end < 2; ++end) {
    const Vec3 a = end == 0 ? c[0] : c[1], bb = end == 0 ? c[3] : c[2], top = end == 0 ? ridge0 : ridge1;
    const Vec3 out = end == 0 ? (c[0] - c[1]).Normalized() : (c[1] - c[0]).Normalized();
    v.AddTriangle(gable, a, top, bb, out, Tint(b.Color, 1));
  }
}

}  // namespace

CityFacadeStyle FacadeStyleOf(const CityBuilding& b) {
  if (b.Lot >= 0) return CityFacadeStyle::Sobrado;  // shops and workshops
  const int floors = static_cast<int>(std::floor(b.Box.Size.y / kFloor + 0.01f));
  if (floors <= 2) return CityFacadeStyle::Casa;
  if (floors <= 4) return CityFacadeStyle::Sobrado;
  return CityFacadeStyle::Predio;
}

void AddBuilding(const CityLayout& L, const CityBuilding& b, CityPiece& piece) {
  CityVisualMesh& v = piece.Visual;
  const CityBox& box = b.Box;
  const int upper = v.PartOf(FacadeMaterial(b, CityTexture::FacadeUpper, L.Look.Window));
  const int ground = v.PartOf(FacadeMaterial(b, CityTexture::FacadeGround, L.Look.Window));
  const int door = v.PartOf(FacadeMaterial(b, CityTexture::FacadeDoor, L.Look.Window));
  const float height = box.Size.y;
  const int floors = std::max(1, static_cast<int>(std::floor(height / kFloor + 0.01f)));
  const float groundHeight = height - (floors - 1) * kFloor;
  const Vec3 front = CitySideDirection(b.Facing);

  const std::vector<Vec2> plan = box.Corners();
  int frontSide = 0;
  float best = -2;
  Vec3 outs[4];
  for (int i = 0; i < 4; ++i) {
    const Vec2 p0 = plan[i], p1 = plan[(i + 1) % 4];
    const Vec3 mid{(p0.x + p1.x) * 0.5f, 0, (p0.y + p1.y) * 0.5f};
    outs[i] = Vec3(mid.x - box.Center.x, 0, mid.z - box.Center.z).Normalized();
    if (Vec3::Dot(outs[i], front) > best) {
      best = Vec3::Dot(outs[i], front);
      frontSide = i;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const Vec2 p0 = plan[i], p1 = plan[(i + 1) % 4];
    const Vec3 a{p0.x, 0, p0.y}, c{p1.x, 0, p1.y};
    const float length = Vec3::Distance(a, c);
    const int bays = std::max(1, static_cast<int>(std::lround(length / kBay)));
    const int doorBay = i == frontSide ? bays / 2 : -1;
    GroundFloor(v, ground, door, b.Color, a, c, bays, doorBay, box.Bottom(), groundHeight, outs[i]);
    if (floors > 1)
      WallQuad(v, upper, b.Color, a, c, box.Bottom() + groundHeight, box.Top(), 0, static_cast<float>(bays), 0,
               static_cast<float>(floors - 1), 1, 1, outs[i]);
  }
  if (FacadeStyleOf(b) == CityFacadeStyle::Casa && TiledRoof(b.RoofColor)) {
    GableRoof(b, v);
  } else {
    Vec3 c[4];
    for (int i = 0; i < 4; ++i) c[i] = {plan[i].x, box.Top(), plan[i].y};
    v.AddQuad(v.PartOf(RoofMaterial(b)), c[0], c[1], c[2], c[3], Vec3::Up());
  }
  // The wall's foot on the ground round it.
  AddFootOcclusion(box, box.Bottom(), 1.3f, 0.4f, piece);
}

}  // namespace game::detail
