/*
 * Turns scene components into world-space input for the mesh build: surfaces are handed over as a
 * box or as triangles, area volumes as marks. Positions, sizes and turns are taken from the
 * object's transform at the moment of the call.
 */
#include "engine/nav/NavMeshSource.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace eng {

namespace {

// Yaw of a rotation: the heading of its forward in plan (0 along +Z, positive towards +X).
float YawOf(Quat q) {
  const Vec3 f = q * Vec3::Forward();
  // A forward that points straight up or down has no heading in plan, so it counts as yaw 0.
  if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) return 0;
  return std::atan2(f.x, f.z) * kRad2Deg;
}

}  // namespace

void NavMeshSource::AppendTo(NavMeshSources& out) const {
  const Transform& t = GetTransform();
  if (Shape == SourceShape::Box) {
    const Vec3 scale = t.LossyScale();
    // The scale goes into the size because AddBox takes only a position and a rotation. A mirrored
    // axis (scale -2, size 1) gives 2, not -2, which would turn the faces inside out.
    out.AddBox(t.TransformPoint(Center), Vec3::Scale(Size, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}),
               Area, t.Rotation());
    return;
  }
  std::vector<Vec3> world;
  if (Shape == SourceShape::Quad) {
    const float hx = Size.x * 0.5f, hz = Size.z * 0.5f;
    for (Vec3 c : {Vec3{-hx, 0, -hz}, Vec3{-hx, 0, hz}, Vec3{hx, 0, hz}, Vec3{hx, 0, -hz}})
      world.push_back(t.TransformPoint(Center + c));
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    out.AddTriangles(world, idx, Area);
    return;
  }
  world.reserve(Vertices.size());
  for (const Vec3& v : Vertices) world.push_back(t.TransformPoint(v));
  out.AddTriangles(world, Indices, Area);
}

void NavMeshAreaVolume::AppendTo(NavMeshSources& out) const {
  const Transform& t = GetTransform();
  const Vec3 scale = t.LossyScale();
  out.MarkArea(t.TransformPoint(Center), Vec3::Scale(Size, {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)}),
               Area, YawOf(t.Rotation()));
}

}  // namespace eng
