/*
 * Rectangle tests reduce to the signed extent shared on x and on z, while box tests work on the
 * four plan corners that the yaw and size produce. Both directions of a box come from
 * YawDirection, so corners, point containment and footprints agree on the same frame. Plan points
 * are Vec2 values whose y holds world z.
 */
#include "game/Enviroment/City/CityGeometry.h"

#include <algorithm>
#include <cmath>

namespace game {

using eng::Vec2;
using eng::Vec3;

float OverlapArea(const CityRect& a, const CityRect& b) {
  const float w = std::min(a.MaxX, b.MaxX) - std::max(a.MinX, b.MinX);
  const float d = std::min(a.MaxZ, b.MaxZ) - std::max(a.MinZ, b.MinZ);
  // Both extents must be positive: rectangles apart on both axes give, say, w = -2 and d = -3,
  // whose product 6 would pass for a shared area.
  return w > 0 && d > 0 ? w * d : 0.0f;
}

bool Overlaps(const CityRect& a, const CityRect& b, float eps) {
  const float w = std::min(a.MaxX, b.MaxX) - std::max(a.MinX, b.MinX);
  const float d = std::min(a.MaxZ, b.MaxZ) - std::max(a.MinZ, b.MinZ);
  return w > eps && d > eps;
}

// w and d are signed: positive is a shared length, negative is a gap, and near zero means the
// edges touch. Rectangles spanning x 0..2 and 2..5 give w = 0, so d then decides.
bool Adjacent(const CityRect& a, const CityRect& b, float minShared, float eps) {
  const float w = std::min(a.MaxX, b.MaxX) - std::max(a.MinX, b.MinX);
  const float d = std::min(a.MaxZ, b.MaxZ) - std::max(a.MinZ, b.MinZ);
  // Touching along a vertical edge (x) and sharing a stretch of z, or the other way round.
  const bool alongX = std::fabs(w) <= eps && d >= minShared;
  const bool alongZ = std::fabs(d) <= eps && w >= minShared;
  return alongX || alongZ;
}

Vec3 YawDirection(float yawDegrees) {
  const float r = yawDegrees * eng::kDeg2Rad;
  // Snap the grid's right angles so that directions along the axes are exact.
  float s = std::sin(r), c = std::cos(r);
  if (std::fabs(s) < 1e-6f) s = 0;
  if (std::fabs(c) < 1e-6f) c = 0;
  return {s, 0, c};
}

float YawOf(Vec3 d) {
  if (std::fabs(d.x) < 1e-9f && std::fabs(d.z) < 1e-9f) return 0;
  // x goes first because yaw is measured from +Z towards +X, so (1, 0, 0) gives 90.
  float yaw = std::atan2(d.x, d.z) * eng::kRad2Deg;
  // atan2 covers -180..180; west comes out as -90 and becomes 270.
  if (yaw < 0) yaw += 360.0f;
  return yaw;
}

Vec3 CityPose::Forward() const { return YawDirection(YawDegrees); }

std::vector<Vec2> CityBox::Corners() const {
  const Vec3 f = YawDirection(YawDegrees);      // local +z
  const Vec3 r = YawDirection(YawDegrees + 90);  // local +x
  const float hx = Size.x * 0.5f, hz = Size.z * 0.5f;
  std::vector<Vec2> out;
  // The signs walk round the perimeter, since ConvexOverlap reads consecutive points as edges.
  for (auto [sx, sz] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
    const Vec3 p = Center + r * (hx * sx) + f * (hz * sz);
    out.push_back({p.x, p.z});
  }
  return out;
}

bool CityBox::Contains(Vec3 p, float eps) const {
  const Vec3 d = p - Center;
  const Vec3 f = YawDirection(YawDegrees);
  const Vec3 r = YawDirection(YawDegrees + 90);
  // Projecting onto the box's own axes undoes its yaw, so the test below compares plain half
  // sizes.
  const float lx = Vec3::Dot(d, r), lz = Vec3::Dot(d, f);
  return std::fabs(lx) < Size.x * 0.5f - eps && std::fabs(lz) < Size.z * 0.5f - eps &&
         std::fabs(d.y) < Size.y * 0.5f - eps;
}

CityRect FootprintOf(const CityBox& box) {
  const std::vector<Vec2> c = box.Corners();
  CityRect r{c[0].x, c[0].y, c[0].x, c[0].y};
  for (const Vec2& p : c) {
    r.MinX = std::min(r.MinX, p.x);
    r.MaxX = std::max(r.MaxX, p.x);
    r.MinZ = std::min(r.MinZ, p.y);
    r.MaxZ = std::max(r.MaxZ, p.y);
  }
  return r;
}

namespace {

// Projections of a point set onto an axis.
void Project(const std::vector<Vec2>& pts, Vec2 axis, float& lo, float& hi) {
  lo = hi = Vec2::Dot(pts[0], axis);
  for (const Vec2& p : pts) {
    const float v = Vec2::Dot(p, axis);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

// Separating-axis test of two convex polygons given by their points; the axes are the edge
// normals of both. Overlap must exceed eps on every axis.
bool ConvexOverlap(const std::vector<Vec2>& a, const std::vector<Vec2>& b, float eps) {
  for (const std::vector<Vec2>* poly : {&a, &b}) {
    const std::size_t n = poly->size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 e = (*poly)[(i + 1) % n] - (*poly)[i];
      // A zero-length edge has no normal to test.
      if (e.SqrMagnitude() < 1e-12f) continue;
      // The axis has unit length so that the overlap compared with eps is a true distance.
      const Vec2 axis = Vec2(-e.y, e.x).Normalized();
      float alo, ahi, blo, bhi;
      Project(a, axis, alo, ahi);
      Project(b, axis, blo, bhi);
      if (std::min(ahi, bhi) - std::max(alo, blo) <= eps) return false;
    }
  }
  return true;
}

}  // namespace

bool SegmentCrossesBox(Vec2 a, Vec2 b, const CityBox& box) {
  return ConvexOverlap({a, b}, box.Corners(), 0.0f);
}

bool BoxesOverlapInPlan(const CityBox& a, const CityBox& b, float eps) {
  return ConvexOverlap(a.Corners(), b.Corners(), eps);
}

}  // namespace game
