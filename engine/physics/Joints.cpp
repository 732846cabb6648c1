/*
 * Stores and sanitises joint settings and notes what the physics world must redo, without touching
 * the constraint from a setter. A change of frame, bodies or collision goes through MarkRebuild, a
 * change of limits, motor, spring or motion through MarkParams. Both only raise flags and do
 * nothing while rec_ is null, so settings made earlier are simply stored. OnEnable finds the world
 * and registers the joint; OnDisable or the destructor takes it out again.
 */
#include "engine/physics/Joints.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/detail/WorldImpl.h"

namespace eng {

namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// A world that dies first clears rec_ and world_ of its joints, so this reaches into impl_ only
// while the world still exists.
Joint::~Joint() {
  if (rec_ && world_) world_->impl_->RemoveJoint(*this);
}

void Joint::MarkRebuild() {
  if (!rec_) return;
  rec_->rebuild = true;
  rec_->recapture = true;
  world_->impl_->structureDirty = true;
}

void Joint::MarkParams() {
  if (rec_) rec_->params = true;
}

void Joint::SetConnectedBody(Rigidbody* body) {
  // Setting the same body again must not rebuild: that would take the frame anew from the current
  // poses and make the present angle the new zero.
  if (connectedBody_.Get() == body) return;
  connectedBody_ = body;
  MarkRebuild();
}

void Joint::SetAnchor(Vec3 local) {
  if (!Finite(local)) return;
  anchor_ = local;
  MarkRebuild();
}

void Joint::SetConnectedAnchor(Vec3 local) {
  if (!Finite(local)) return;
  connectedAnchor_ = local;
  // While the anchor is configured automatically this value is only stored; switching that off
  // marks the rebuild that picks it up.
  if (!autoConnectedAnchor_) MarkRebuild();
}

void Joint::SetAutoConfigureConnectedAnchor(bool on) {
  autoConnectedAnchor_ = on;
  MarkRebuild();
}

void Joint::SetAxis(Vec3 local) {
  // The bound is on the squared length, so an axis shorter than 0.00001 is refused and the old one
  // stays.
  if (!Finite(local) || local.SqrMagnitude() < 1e-10f) {
    Log::Error("joint axis of '{}' must be a finite non-zero vector", GetGameObject().Name());
    return;
  }
  axis_ = local;
  MarkRebuild();
}

void Joint::SetEnableCollision(bool on) {
  if (enableCollision_ == on) return;
  enableCollision_ = on;
  MarkRebuild();
}

void Joint::OnEnable() {
  world_ = PhysicsWorld::Of(GetRuntime());
  if (!world_) {
    Log::Error("joint on '{}' has no physics world in its runtime", GetGameObject().Name());
    return;
  }
  world_->impl_->AddJoint(*this);
}

void Joint::OnDisable() {
  if (rec_ && world_) world_->impl_->RemoveJoint(*this);
}

void Joint::OnDestroy() {}

// ---- Hinge ----------------------------------------------------------------------------------

void HingeJoint::SetUseLimits(bool on) {
  useLimits_ = on;
  MarkParams();
}

void HingeJoint::SetLimits(JointLimits l) {
  l.Min = std::clamp(FiniteOr(l.Min, 0), -180.0f, 180.0f);
  l.Max = std::clamp(FiniteOr(l.Max, 0), -180.0f, 180.0f);
  // Clamping first keeps both ends within range whichever way they are swapped: Min 200 and Max
  // -30 become 180 and -30, then -30 and 180.
  if (l.Min > l.Max) std::swap(l.Min, l.Max);
  l.Bounciness = std::clamp(FiniteOr(l.Bounciness, 0), 0.0f, 1.0f);
  limits_ = l;
  MarkParams();
}

void HingeJoint::SetUseMotor(bool on) {
  useMotor_ = on;
  MarkParams();
}

void HingeJoint::SetMotor(JointMotor m) {
  m.TargetVelocity = FiniteOr(m.TargetVelocity, 0);
  m.Force = std::max(FiniteOr(m.Force, 0), 0.0f);
  motor_ = m;
  MarkParams();
}

void HingeJoint::SetUseSpring(bool on) {
  useSpring_ = on;
  MarkParams();
}

void HingeJoint::SetSpring(JointSpring s) {
  s.Spring = std::max(FiniteOr(s.Spring, 0), 0.0f);
  s.Damper = std::max(FiniteOr(s.Damper, 0), 0.0f);
  s.TargetPosition = std::clamp(FiniteOr(s.TargetPosition, 0), -180.0f, 180.0f);
  spring_ = s;
  MarkParams();
}

float HingeJoint::Angle() const {
  if (!rec_ || !rec_->constraint) return 0;
  // getAngle returns a cached value, so the transforms are recomputed from the bodies' current
  // poses first.
  rec_->constraint->calculateTransforms();
  return -rec_->constraint->getAngle(0) * kRad2Deg;  // Bullet's sign is the opposite of ours
}

// ---- Configurable -----------------------------------------------------------------------------

void ConfigurableJoint::SetSecondaryAxis(Vec3 local) {
  if (!Finite(local) || local.SqrMagnitude() < 1e-10f) {
    Log::Error("joint secondary axis of '{}' must be a finite non-zero vector", GetGameObject().Name());
    return;
  }
  secondaryAxis_ = local;
  MarkRebuild();
}

// axis must be 0 to 5: the first three are linear X, Y, Z, the last three angular X, Y, Z.
void ConfigurableJoint::SetMotion(int axis, ConfigurableJointMotion m) {
  motion_[axis] = m;
  MarkParams();
}

namespace {
SoftJointLimit Sanitised(SoftJointLimit l, float lo, float hi) {
  l.Limit = std::clamp(FiniteOr(l.Limit, 0), lo, hi);
  l.Bounciness = std::clamp(FiniteOr(l.Bounciness, 0), 0.0f, 1.0f);
  return l;
}
}  // namespace

void ConfigurableJoint::SetLinearLimit(SoftJointLimit l) {
  linearLimit_ = Sanitised(l, 0, 1e6f);
  MarkParams();
}
void ConfigurableJoint::SetLowAngularXLimit(SoftJointLimit l) {
  lowAngularX_ = Sanitised(l, -180, 180);
  MarkParams();
}
void ConfigurableJoint::SetHighAngularXLimit(SoftJointLimit l) {
  highAngularX_ = Sanitised(l, -180, 180);
  MarkParams();
}
void ConfigurableJoint::SetAngularYLimit(SoftJointLimit l) {
  angularY_ = Sanitised(l, 0, 89);
  MarkParams();
}
void ConfigurableJoint::SetAngularZLimit(SoftJointLimit l) {
  angularZ_ = Sanitised(l, 0, 180);
  MarkParams();
}

void ConfigurableJoint::SetAngularXLimits(float low, float high) {
  low = std::clamp(FiniteOr(low, 0), -180.0f, 180.0f);
  high = std::clamp(FiniteOr(high, 0), -180.0f, 180.0f);
  if (low > high) std::swap(low, high);
  // Only Limit is written, which keeps the bounciness given to either side earlier. Low 40 and
  // high -20 end up as -20 and 40.
  lowAngularX_.Limit = low;
  highAngularX_.Limit = high;
  MarkParams();
}

Vec3 ConfigurableJoint::Angles() const {
  if (!rec_ || !rec_->constraint) return {};
  rec_->constraint->calculateTransforms();
  // Bullet's sign is the opposite of ours.
  return {-rec_->constraint->getAngle(0) * kRad2Deg, -rec_->constraint->getAngle(1) * kRad2Deg,
          -rec_->constraint->getAngle(2) * kRad2Deg};
}

}  // namespace eng
