/*
 * Keeps one component's shape registered with its runtime's NavMeshWorld as a carved obstacle.
 * Register adds the shape and stores the returned id with the pose it was carved at; an id_ of 0
 * means not registered, so Register and Unregister can be called repeatedly. LateUpdate compares
 * the live pose with the stored one and calls Refresh once it has changed enough.
 */
#include "engine/nav/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng {

NavObstacleDesc NavMeshObstacle::WorldShape() const {
  const Transform& t = GetTransform();
  const Vec3 scale = t.LossyScale();
  const Vec3 abs{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  const Vec3 center = t.TransformPoint(Center);
  if (Shape == NavObstacleShape::Cylinder)
    return NavObstacleDesc::Cylinder(center, Radius * std::max(abs.x, abs.z), Height * abs.y);
  const Vec3 f = t.Rotation() * Vec3::Forward();
  // Heading of the rotated forward axis, measured from +z towards +x: f = (1, 0, 0) gives 90.
  // Pointing straight up or down it has no heading, so 0 is used.
  const float yaw = (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) ? 0.0f : std::atan2(f.x, f.z) * kRad2Deg;
  return NavObstacleDesc::Box(center, Vec3::Scale(Size, abs), yaw);
}

void NavMeshObstacle::Register() {
  if (!Carving || id_ != 0) return;
  id_ = NavMeshWorld::Of(GetRuntime()).AddObstacle(WorldShape());
  carvedPosition_ = GetTransform().Position();
  carvedRotation_ = GetTransform().Rotation();
}

void NavMeshObstacle::Unregister() {
  if (id_ == 0) return;
  NavMeshWorld::Of(GetRuntime()).RemoveObstacle(id_);
  id_ = 0;
}

void NavMeshObstacle::Refresh() {
  if (!IsActiveAndEnabled()) return;
  if (!Carving) {
    Unregister();
    return;
  }
  if (id_ == 0) {
    Register();
    return;
  }
  NavMeshWorld::Of(GetRuntime()).MoveObstacle(id_, WorldShape());
  carvedPosition_ = GetTransform().Position();
  carvedRotation_ = GetTransform().Rotation();
}

void NavMeshObstacle::OnEnable() { Register(); }
void NavMeshObstacle::OnDisable() { Unregister(); }

void NavMeshObstacle::LateUpdate() {
  if (!Carving) {
    Unregister();
    return;
  }
  if (id_ == 0) {
    Register();
    return;
  }
  const Transform& t = GetTransform();
  const float moved = Vec3::Distance(t.Position(), carvedPosition_);
  if (moved > MoveThreshold || Quat::Angle(t.Rotation(), carvedRotation_) > 1.0f) Refresh();
}

}  // namespace eng
