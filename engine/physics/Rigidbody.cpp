/*
 * Keeps a rigid body's settings in the component and carries them to the physics world through a
 * record, rec_, that exists from OnEnable until OnDisable or destruction. Setters store the value,
 * then either apply it to the live Bullet body or mark the record for rebuilding. Forces and move
 * targets are gathered in the record for the world to use later. Getters prefer the live body and
 * fall back to stored fields. A Bullet body may be missing while the record exists, so both are
 * tested, and again after a Flush.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng {

using detail::FromBt;
using detail::ToBt;

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Callers drop the whole call on false, because a single NaN given to the solver would spread to
// whatever the body touches.
bool CheckFinite(Vec3 v, const char* what, const Component& c) {
  if (Finite(v)) return true;
  Log::Error("{} on '{}' must be finite; ignored", what, c.GetGameObject().Name());
  return false;
}

}  // namespace

// RemoveBody clears rec_, so this does nothing after a normal OnDisable.
Rigidbody::~Rigidbody() {
  if (rec_ && world_) world_->impl_->RemoveBody(*this);
}

// For changes that need the Bullet body built anew. Without a record there is nothing to mark, and
// the new value simply waits in its field.
void Rigidbody::MarkMassDirty() {
  if (!rec_) return;
  rec_->rebuild = true;
  world_->impl_->structureDirty = true;
}

void Rigidbody::SetMass(float mass) {
  if (!std::isfinite(mass)) {
    Log::Error("mass of '{}' must be finite; ignored", GetGameObject().Name());
    return;
  }
  // The floor keeps the division by mass in AccumulateForce finite: a mass of 0 or -3 becomes
  // 1e-7.
  mass_ = std::max(mass, 1e-7f);
  MarkMassDirty();
}

// A negative drag becomes 0; a non-finite one leaves the old value in place, without a log entry.
void Rigidbody::SetDrag(float drag) { drag_ = std::isfinite(drag) ? std::max(drag, 0.0f) : drag_; }
void Rigidbody::SetAngularDrag(float drag) { angularDrag_ = std::isfinite(drag) ? std::max(drag, 0.0f) : angularDrag_; }

void Rigidbody::SetUseGravity(bool on) {
  useGravity_ = on;
  if (rec_ && rec_->body) world_->impl_->ApplyBodySettings(*rec_);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  MarkMassDirty();
}

// A custom centre is returned directly. Otherwise pending rebuilds are flushed first, so that the
// centre computed from the current colliders is read, and rec_ is tested again afterwards.
Vec3 Rigidbody::CenterOfMass() const {
  if (customCenterOfMass_) return centerOfMass_;
  if (rec_) {
    world_->impl_->Flush();
    if (rec_) return FromBt(rec_->com.getOrigin());
  }
  return centerOfMass_;
}

void Rigidbody::SetCenterOfMass(Vec3 local) {
  if (!CheckFinite(local, "centre of mass", *this)) return;
  // Setting the same centre again returns early to spare a rebuild.
  if (customCenterOfMass_ && centerOfMass_ == local) return;
  customCenterOfMass_ = true;
  centerOfMass_ = local;
  MarkMassDirty();
}

void Rigidbody::ResetCenterOfMass() {
  if (!customCenterOfMass_) return;
  customCenterOfMass_ = false;
  MarkMassDirty();
}

// Applies rotation and position but no scale, so the local centre counts in world units: (0, 1, 0)
// on an unrotated body at (5, 0, 0) gives (5, 1, 0), whatever the Transform's scale.
Vec3 Rigidbody::WorldCenterOfMass() const {
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * CenterOfMass();
}

Vec3 Rigidbody::InertiaTensor() const {
  if (!rec_) return {1, 1, 1};
  world_->impl_->Flush();
  return rec_ ? rec_->inertia : Vec3{1, 1, 1};
}

Vec3 Rigidbody::Velocity() const {
  if (rec_ && rec_->body) return FromBt(rec_->body->getLinearVelocity());
  if (rec_ && rec_->parked) return {};  // query-only: at rest
  return velocity_;
}

// The value is stored even when no dynamic body can take it yet. The linear factor works per axis:
// with factor (0, 1, 1), a velocity of (3, 2, 0) becomes (0, 2, 0). A zero velocity does not wake
// a sleeping body.
void Rigidbody::SetVelocity(Vec3 v) {
  if (!CheckFinite(v, "velocity", *this)) return;
  velocity_ = v;
  if (rec_ && rec_->body && !rec_->kinematic) {
    rec_->body->setLinearVelocity(ToBt(v) * rec_->body->getLinearFactor());
    if (v != Vec3::Zero()) rec_->body->activate(true);
  }
}

Vec3 Rigidbody::AngularVelocity() const {
  if (rec_ && rec_->body) return FromBt(rec_->body->getAngularVelocity());
  if (rec_ && rec_->parked) return {};  // query-only: at rest
  return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (!CheckFinite(w, "angular velocity", *this)) return;
  // The direction is kept and only the speed is cut: with a limit of 7, (0, 10, 0) becomes (0, 7,
  // 0). An infinite limit means no cap.
  if (std::isfinite(maxAngularVelocity_) && w.Magnitude() > maxAngularVelocity_)
    w = w.Normalized() * maxAngularVelocity_;
  angularVelocity_ = w;
  if (rec_ && rec_->body && !rec_->kinematic) {
    rec_->body->setAngularVelocity(ToBt(w) * rec_->body->getAngularFactor());
    if (w != Vec3::Zero()) rec_->body->activate(true);
  }
}

// NaN is ignored, a negative limit becomes 0 and infinity is accepted. Only the limit is stored
// here; the current velocity is not changed.
void Rigidbody::SetMaxLinearVelocity(float v) {
  if (std::isnan(v)) return;
  maxLinearVelocity_ = std::max(v, 0.0f);
}

void Rigidbody::SetMaxAngularVelocity(float w) {
  if (std::isnan(w)) return;
  maxAngularVelocity_ = std::max(w, 0.0f);
}

void Rigidbody::SetConstraints(std::uint32_t freezes) {
  // Bits outside kFreezeAll are dropped.
  constraints_ = freezes & kFreezeAll;
  if (rec_ && rec_->body) world_->impl_->ApplyBodySettings(*rec_);
}

void Rigidbody::SetCollisionDetection(CollisionDetectionMode mode) {
  collisionDetection_ = mode;
  if (rec_ && rec_->body) world_->impl_->ApplyBodySettings(*rec_);
}

// Adds up in the record instead of pushing the Bullet body at once. With mass 2 and a value of 10,
// Force adds 10 to the force, Acceleration 20, Impulse 5 to the velocity change and VelocityChange
// 10. A disabled or kinematic body ignores the call.
void Rigidbody::AccumulateForce(Vec3 f, ForceMode mode) {
  if (!rec_ || isKinematic_) return;
  switch (mode) {
    case ForceMode::Force: rec_->force += f; break;
    case ForceMode::Acceleration: rec_->force += f * mass_; break;
    case ForceMode::Impulse: rec_->deltaV += f / mass_; break;
    case ForceMode::VelocityChange: rec_->deltaV += f; break;
  }
}

// Torque cannot use the plain mass as force does, so angular acceleration gets a sum of its own,
// and an impulse is converted here.
void Rigidbody::AccumulateTorque(Vec3 t, ForceMode mode) {
  if (!rec_ || isKinematic_) return;
  if (mode == ForceMode::Force) {
    rec_->torque += t;
    return;
  }
  if (mode == ForceMode::VelocityChange) {
    rec_->deltaW += t;
    return;
  }
  if (mode == ForceMode::Acceleration) {
    rec_->angularAccel += t;
    return;
  }
  // An impulse goes through the body's inverse inertia.
  world_->impl_->Flush();
  // The flush makes pending rebuilds happen so that the inertia is current; the record or its body
  // may still be missing after it.
  if (!rec_ || !rec_->body) return;
  rec_->deltaW += FromBt(rec_->body->getInvInertiaTensorWorld() * ToBt(t));
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  if (!CheckFinite(force, "force", *this)) return;
  AccumulateForce(force, mode);
}

void Rigidbody::AddRelativeForce(Vec3 localForce, ForceMode mode) {
  if (!CheckFinite(localForce, "force", *this)) return;
  AccumulateForce(GetTransform().Rotation() * localForce, mode);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  if (!CheckFinite(torque, "torque", *this)) return;
  AccumulateTorque(torque, mode);
}

void Rigidbody::AddRelativeTorque(Vec3 localTorque, ForceMode mode) {
  if (!CheckFinite(localTorque, "torque", *this)) return;
  AccumulateTorque(GetTransform().Rotation() * localTorque, mode);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  if (!CheckFinite(force, "force", *this) || !CheckFinite(worldPoint, "force position", *this)) return;
  // Tested before the arm is worked out, since WorldCenterOfMass may flush pending rebuilds for
  // nothing.
  if (!rec_ || isKinematic_) return;
  // The lever arm runs from the centre of mass: an arm of (1, 0, 0) with force (0, 10, 0) adds a
  // torque of (0, 0, 10) to the straight push.
  const Vec3 arm = worldPoint - WorldCenterOfMass();
  AccumulateForce(force, mode);
  AccumulateTorque(Vec3::Cross(arm, force), mode);
}

Vec3 Rigidbody::GetPointVelocity(Vec3 worldPoint) const {
  if (rec_ && rec_->body) {
    // Despite its name, Bullet's function wants an offset from the centre of mass in world axes.
    // It adds the spin to the linear velocity: spin (0, 1, 0) at offset (2, 0, 0) contributes (0,
    // 0, -2).
    const btVector3 rel = ToBt(worldPoint) - rec_->body->getCenterOfMassPosition();
    return FromBt(rec_->body->getVelocityInLocalPoint(rel));
  }
  if (rec_ && rec_->parked) return {};
  return velocity_ + Vec3::Cross(angularVelocity_, worldPoint - WorldCenterOfMass());
}

Vec3 Rigidbody::GetRelativePointVelocity(Vec3 localPoint) const {
  return GetPointVelocity(GetTransform().TransformPoint(localPoint));
}

Vec3 Rigidbody::Position() const { return GetTransform().Position(); }
Quat Rigidbody::Rotation() const { return GetTransform().Rotation(); }

// Without a record the Transform moves at once. Otherwise the target is stored and queued, so
// Position() does not show it yet, and a second call before it is used replaces the first.
void Rigidbody::MovePosition(Vec3 position) {
  if (!CheckFinite(position, "move position", *this)) return;
  if (!rec_) {
    GetTransform().SetPosition(position);
    return;
  }
  rec_->hasTargetPos = true;
  rec_->targetPos = position;
  world_->impl_->QueueBodySync(*rec_);
}

void Rigidbody::MoveRotation(Quat rotation) {
  if (!(std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
        std::isfinite(rotation.w))) {
    Log::Error("move rotation on '{}' must be finite; ignored", GetGameObject().Name());
    return;
  }
  if (!rec_) {
    GetTransform().SetRotation(rotation);
    return;
  }
  rec_->hasTargetRot = true;
  // Normalised here so that the stored target is a pure rotation.
  rec_->targetRot = rotation.Normalized();
  world_->impl_->QueueBodySync(*rec_);
}

bool Rigidbody::IsSleeping() const {
  return rec_ && rec_->body && !rec_->kinematic && rec_->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
  if (rec_ && rec_->body) rec_->body->activate(true);
}

// Velocities are cleared first; otherwise the body would carry on with its old motion when woken.
void Rigidbody::Sleep() {
  if (!rec_ || !rec_->body || rec_->kinematic) return;
  rec_->body->setLinearVelocity(btVector3(0, 0, 0));
  rec_->body->setAngularVelocity(btVector3(0, 0, 0));
  rec_->body->setActivationState(ISLAND_SLEEPING);
}

// The world is looked up at each enable. Without one the body stays unregistered, and the other
// methods work on stored fields and the Transform.
void Rigidbody::OnEnable() {
  world_ = PhysicsWorld::Of(GetRuntime());
  if (!world_) {
    Log::Error("rigid body on '{}' has no physics world in its runtime", GetGameObject().Name());
    return;
  }
  world_->impl_->AddBody(*this);
}

// The record goes, and with it forces and move targets not yet used; settings stay in the
// component for the next enable.
void Rigidbody::OnDisable() {
  if (rec_ && world_) world_->impl_->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {}

void Rigidbody::OnTransformParentChanged() {
  if (!rec_) return;
  // Ancestors changed: the colliders between this body and a new parent body may regroup.
  world_->impl_->MarkSubtreeAttach(GetGameObject());
  world_->impl_->structureDirty = true;
}

}  // namespace eng
