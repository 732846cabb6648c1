// Baked ambient occlusion on the ground: where a wall, a kerb or a tree's crown keeps the
// sky's light off the ground, a see-through dark overlay fades from the foot outwards. The
// overlay is geometry with the darkness in its vertex alpha, laid just above the ground.
#include <cmath>

#include "game/Enviroment/City/CityPieceSteps.h"

namespace game::detail {

using eng::Rgba;
using eng::Vec2;
using eng::Vec3;

namespace {

constexpr float kLift = 0.018f;  // above the ground and the paint on it

Rgba Dark(float alpha) { return {1, 1, 1, alpha}; }

void Quad(CityPiece& piece, const Vec3 (&p)[4], const float (&alpha)[4]) {
  const int part = piece.Details.PartOf(OcclusionMaterial());
  const Vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  piece.Details.AddQuad(part, p, uv, {Dark(alpha[0]), Dark(alpha[1]), Dark(alpha[2]), Dark(alpha[3])}, Vec3::Up());
}

}  // namespace

void AddFootOcclusion(const CityBox& box, float groundY, float width, float darkness, CityPiece& piece) {
  const std::vector<Vec2> plan = box.Corners();
  const float y = groundY + kLift;
  Vec3 c[4], out[4];
  for (int i = 0; i < 4; ++i) c[i] = {plan[i].x, y, plan[i].y};
  for (int i = 0; i < 4; ++i) {
    const Vec3 mid = (c[i] + c[(i + 1) % 4]) * 0.5f;
    out[i] = Vec3(mid.x - box.Center.x, 0, mid.z - box.Center.z).Normalized();
  }
  // One band per side, its ends cut on the diagonal so that the four meet at the corners:
  // dark along the wall, clear at the outer edge.
  for (int i = 0; i < 4; ++i) {
    const int k = (i + 1) % 4, before = (i + 3) % 4;
    const Vec3 o0 = c[i] + (out[i] + out[before]) * width, o1 = c[k] + (out[i] + out[k]) * width;
    const Vec3 p[4] = {c[i], o0, o1, c[k]};
    Quad(piece, p, {darkness, 0, 0, darkness});
  }
}

void AddDiscOcclusion(Vec3 centre, float radius, float darkness, CityPiece& piece) {
  constexpr int kSegments = 10;
  const float y = centre.y + kLift;
  const Vec3 mid{centre.x, y, centre.z};
  for (int s = 0; s < kSegments; ++s) {
    const float t0 = 2 * eng::kPi * s / kSegments, t1 = 2 * eng::kPi * (s + 1) / kSegments;
    const Vec3 d0{std::sin(t0), 0, std::cos(t0)}, d1{std::sin(t1), 0, std::cos(t1)};
    const float inner = darkness * 0.55f;
    // An inner quad (with the middle pinched to a point) and an outer ring.
    const Vec3 a[4] = {mid, mid + d0 * (radius * 0.5f), mid + d1 * (radius * 0.5f), mid};
    Quad(piece, a, {darkness, inner, inner, darkness});
    const Vec3 b[4] = {mid + d0 * (radius * 0.5f), mid + d0 * radius, mid + d1 * radius, mid + d1 * (radius * 0.5f)};
    Quad(piece, b, {inner, 0, 0, inner});
  }
}

void AddSpotOcclusion(Vec3 centre, float half, float darkness, CityPiece& piece) {
  const Vec3 mid{centre.x, centre.y + kLift, centre.z};
  const Vec3 c[4] = {mid + Vec3(-half, 0, -half), mid + Vec3(-half, 0, half), mid + Vec3(half, 0, half),
                     mid + Vec3(half, 0, -half)};
  for (int i = 0; i < 4; ++i) {
    const Vec3 p[4] = {mid, c[i], c[(i + 1) % 4], mid};
    Quad(piece, p, {darkness, 0, 0, darkness});
  }
}

void AddKerbOcclusion(Vec3 a, Vec3 b, Vec3 towardsRoad, float width, float darkness, CityPiece& piece) {
  Vec3 n = towardsRoad;
  n.y = 0;
  if (n.SqrMagnitude() < 1e-6f) return;
  n = n.Normalized();
  const Vec3 lift{0, kLift, 0};
  const Vec3 p[4] = {a + lift, a + lift + n * width, b + lift + n * width, b + lift};
  Quad(piece, p, {darkness, 0, 0, darkness});
}

}  // namespace game::detail
