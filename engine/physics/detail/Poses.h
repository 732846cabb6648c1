#pragma once
// Poses of colliders as the world needs them.
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"

namespace eng::detail {

// Centre offset of a collider in its object's space.
Vec3 ColliderCenter(const Collider& c);

// World pose of a point `center` of a collider's object.
inline void CenterWorldPose(const Transform& t, Vec3 center, Vec3& pos, Quat& rot) {
  pos = t.TransformPoint(center);
  rot = t.Rotation();
}

// Pose of `center` of the object of `t` relative to an ancestor's object (in that object's
// unscaled frame), composed from local values only so that it is exactly repeatable.
void PoseRelativeTo(const Transform& t, Vec3 center, const Transform& ancestor, Vec3& pos, Quat& rot);

inline Vec3 Abs(Vec3 v) { return {v.x < 0 ? -v.x : v.x, v.y < 0 ? -v.y : v.y, v.z < 0 ? -v.z : v.z}; }

}  // namespace eng::detail
