/*
 * Moves an object along a planned path over the navigation mesh, a step per Update. SetDestination
 * plans at once; Update replans when the mesh version has changed, then walks the corners and
 * writes the position and rotation back to the transform.
 */
#include "engine/nav/NavMeshAgent.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshWorld.h"

namespace eng {

// The agent's point on the mesh: the object's feet, unless the agent moves on its own.
Vec3 NavMeshAgent::Feet() {
  if (UpdatePosition || !positionKnown_) {
    position_ = GetTransform().Position() - Vec3::Up() * BaseOffset;
    positionKnown_ = true;
  }
  return position_;
}

bool NavMeshAgent::Plan() {
  NavMeshWorld& world = NavMeshWorld::Of(GetRuntime());
  world.CalculatePath(Feet(), destination_, AreaMask, path_);
  // Remembered so that Update can tell when the mesh has changed since this plan.
  plannedVersion_ = world.Version();
  next_ = 1;
  return path_.Status != NavPathStatus::Invalid;
}

// The destination is kept even when planning fails, so with AutoRepath a later mesh change tries
// again.
bool NavMeshAgent::SetDestination(Vec3 target) {
  destination_ = target;
  hasDestination_ = true;
  return Plan();
}

void NavMeshAgent::ResetPath() {
  hasDestination_ = false;
  path_.Clear();
  next_ = 1;
  velocity_ = {};
}

bool NavMeshAgent::Warp(Vec3 position) {
  NavHit hit;
  if (!NavMeshWorld::Of(GetRuntime()).SamplePosition(position, 2.0f, AreaMask, hit)) return false;
  ResetPath();
  GetTransform().SetPosition(hit.Position + Vec3::Up() * BaseOffset);
  // Needed when UpdatePosition is off, because Feet then returns this stored point instead of
  // reading the transform.
  position_ = hit.Position;
  positionKnown_ = true;
  return true;
}

Vec3 NavMeshAgent::SteeringTarget() const {
  if (!HasPath() || path_.Corners.empty()) return position_;
  return path_.Corners[std::min(next_, path_.Corners.size() - 1)];
}

float NavMeshAgent::RemainingDistance() const {
  if (!HasPath() || next_ >= path_.Corners.size()) return 0;
  float d = Vec3::Distance(position_, path_.Corners[next_]);
  for (std::size_t i = next_ + 1; i < path_.Corners.size(); ++i)
    d += Vec3::Distance(path_.Corners[i - 1], path_.Corners[i]);
  return d;
}

bool NavMeshAgent::Arrived() const { return HasPath() && RemainingDistance() <= StoppingDistance + 1e-3f; }

void NavMeshAgent::Update() {
  // Cleared first so that every early return below leaves a velocity of zero.
  velocity_ = {};
  if (!hasDestination_) return;
  if (AutoRepath && NavMeshWorld::Of(GetRuntime()).Version() != plannedVersion_) Plan();
  const float dt = GetRuntime().Time().DeltaTime();
  if (IsStopped || !HasPath() || dt <= 0) return;

  const Vec3 start = Feet();
  Vec3 pos = start;
  float step = Speed * dt;
  // One frame may pass several corners. With a step of 2, a corner 0.5 away uses 0.5 and the
  // remaining 1.5 goes towards the next one.
  while (step > 0 && next_ < path_.Corners.size()) {
    const Vec3 target = path_.Corners[next_];
    const bool last = next_ + 1 == path_.Corners.size();
    const float d = Vec3::Distance(pos, target);
    // Only the last corner is approached short by StoppingDistance; the others are reached
    // exactly.
    const float usable = last ? d - StoppingDistance : d;
    if (usable <= 0) break;
    if (usable <= step) {
      pos = last ? Vec3::MoveTowards(pos, target, usable) : target;
      step -= usable;
      if (!last) ++next_;
      else break;
    } else {
      pos = Vec3::MoveTowards(pos, target, step);
      step = 0;
    }
  }
  velocity_ = (pos - start) / dt;
  position_ = pos;
  Transform& t = GetTransform();
  if (UpdatePosition) t.SetPosition(pos + Vec3::Up() * BaseOffset);
  // Height is dropped so that slopes don't tilt the object, and near-zero movement keeps the
  // current facing.
  const Vec3 flat{velocity_.x, 0, velocity_.z};
  if (UpdateRotation && flat.SqrMagnitude() > 1e-8f)
    t.SetRotation(Quat::RotateTowards(t.Rotation(), Quat::LookRotation(flat), AngularSpeed * dt));
}

}  // namespace eng
