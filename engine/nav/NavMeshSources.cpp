/*
 * Gathers world-space triangles with one area per triangle, plus box volumes that mark areas.
 * Quads and boxes are turned into triangle lists and go through AddTriangles, where area, indices
 * and vertices are checked before anything is stored. Grow keeps the bounds in step with the
 * vertices, and a upright box also leaves a volume that clears its inside.
 */
#include "engine/nav/NavMeshSources.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/nav/NavAreas.h"

namespace eng {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Local (x, z) offset turned by a yaw (positive turns +Z towards +X).
Vec3 Yawed(float x, float y, float z, float yawDegrees) {
  // At 90 degrees c is 0 and s is 1, so the offset (0, 0, 1) comes out as (1, 0, 0): +Z has turned
  // to +X.
  const float a = yawDegrees * kDeg2Rad;
  const float c = std::cos(a), s = std::sin(a);
  return {x * c + z * s, y, -x * s + z * c};
}

}  // namespace

bool NavMeshSources::CheckArea(int area, const char* what) const {
  if (area >= 0 && area < NavAreas::kMaxAreas) return true;
  Log::Error("NavMeshSources: {} has area {}, areas run 0..{}", what, area, NavAreas::kMaxAreas - 1);
  return false;
}

// Must run before the point is pushed: an empty vertex list is the sign that the first point sets
// both bounds, so that the origin is not counted in by mistake.
void NavMeshSources::Grow(Vec3 p) {
  if (vertices_.empty()) {
    min_ = max_ = p;
  } else {
    min_ = Vec3::Min(min_, p);
    max_ = Vec3::Max(max_, p);
  }
}

bool NavMeshSources::AddTriangles(std::span<const Vec3> vertices, std::span<const int> indices, int area) {
  if (!CheckArea(area, "a triangle list")) return false;
  if (indices.size() % 3 != 0) {
    Log::Error("NavMeshSources: {} indices is not a whole number of triangles", indices.size());
    return false;
  }
  // The checks all come before the first write, so a refused list leaves the set as it was.
  for (const Vec3& v : vertices)
    if (!Finite(v)) {
      Log::Error("NavMeshSources: a vertex is not a number; triangle list refused");
      return false;
    }
  for (int i : indices)
    if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
      Log::Error("NavMeshSources: index {} is outside the {} vertices; triangle list refused", i, vertices.size());
      return false;
    }
  if (vertices_.size() + vertices.size() > 0x7fffffffu) {
    Log::Error("NavMeshSources: too many vertices");
    return false;
  }
  // Indices count from the caller's own first vertex and are shifted to the shared list: with 8
  // vertices already stored, index 2 becomes 10.
  const int base = static_cast<int>(vertices_.size());
  for (const Vec3& v : vertices) {
    Grow(v);
    vertices_.push_back(v);
  }
  for (int i : indices) indices_.push_back(base + i);
  areas_.insert(areas_.end(), indices.size() / 3, static_cast<std::uint8_t>(area));
  return true;
}

bool NavMeshSources::AddQuad(Vec3 center, Vec2 size, int area, float yawDegrees) {
  const float hx = size.x * 0.5f, hz = size.y * 0.5f;
  const Vec3 v[4] = {center + Yawed(-hx, 0, -hz, yawDegrees), center + Yawed(-hx, 0, hz, yawDegrees),
                     center + Yawed(hx, 0, hz, yawDegrees), center + Yawed(hx, 0, -hz, yawDegrees)};
  const int idx[6] = {0, 1, 2, 0, 2, 3};  // clockwise seen from above: facing up
  return AddTriangles(v, idx, area);
}

bool NavMeshSources::AddBox(Vec3 center, Vec3 size, int area, Quat rotation) {
  const Vec3 h = size * 0.5f;
  Vec3 v[8];
  for (int i = 0; i < 8; ++i) {
    // Corner 6 is binary 110: -x, +y, +z.
    const Vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    v[i] = center + rotation * local;
  }
  // Faces wound clockwise seen from outside. Corner bits: 1 = +x, 2 = +y, 4 = +z.
  const int idx[36] = {
      2, 6, 7, 2, 7, 3,  // top (+y)
      0, 1, 5, 0, 5, 4,  // bottom (-y)
      0, 2, 3, 0, 3, 1,  // -z
      4, 5, 7, 4, 7, 6,  // +z
      0, 4, 6, 0, 6, 2,  // -x
      1, 3, 7, 1, 7, 5,  // +x
  };
  if (!AddTriangles(v, idx, area)) return false;
  const Vec3 up = rotation * Vec3::Up();
  // A volume can hold a yaw but no tilt, so only a box whose up stays within about 0.8 degrees of
  // vertical gets its inside cleared. Flat boxes have no inside to clear.
  if (up.y > 0.9999f && size.x > 0 && size.y > 0 && size.z > 0) {
    const Vec3 f = rotation * Vec3::Forward();
    volumes_.push_back({center, {h.x, h.y, h.z}, std::atan2(f.x, f.z) * kRad2Deg, NavAreas::kNotWalkable, true});
  }
  return true;
}

bool NavMeshSources::MarkArea(Vec3 center, Vec3 size, int area, float yawDegrees) {
  if (!CheckArea(area, "an area volume")) return false;
  if (!Finite(center) || !Finite(size) || !std::isfinite(yawDegrees) || !(size.x > 0 && size.y > 0 && size.z > 0)) {
    Log::Error("NavMeshSources: an area volume needs a finite position and a size above 0");
    return false;
  }
  // Takes the full size and stores half of it, as the volume reaches equally far to both sides of
  // its centre.
  volumes_.push_back({center, size * 0.5f, yawDegrees, area});
  return true;
}

void NavMeshSources::Append(const NavMeshSources& other) {
  // An empty set has zero bounds that stand for no point, so bounds are grown from the vertices
  // and not from the other set's corners. Volumes are copied even when there are no triangles.
  if (!other.vertices_.empty()) {
    const int base = static_cast<int>(vertices_.size());
    for (const Vec3& v : other.vertices_) {
      Grow(v);
      vertices_.push_back(v);
    }
    for (int i : other.indices_) indices_.push_back(base + i);
    areas_.insert(areas_.end(), other.areas_.begin(), other.areas_.end());
  }
  volumes_.insert(volumes_.end(), other.volumes_.begin(), other.volumes_.end());
}

void NavMeshSources::Clear() {
  vertices_.clear();
  indices_.clear();
  areas_.clear();
  volumes_.clear();
  min_ = max_ = Vec3{};
}

}  // namespace eng
