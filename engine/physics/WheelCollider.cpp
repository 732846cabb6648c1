/*
 * Validates wheel settings, evaluates tyre friction curves and reports a wheel's ground contact
 * and drawn pose. Setters either store a usable value or keep the old one, so the simulation need
 * not check for NaN or a zero radius. Ground contact, compression and spin are only read here: the
 * physics step writes them, so GetGroundHit and GetWorldPose show the state of the last step.
 */
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace eng {

namespace {

// Finiteness is tested first because std::max(NaN, lo) would return NaN. A finite value below lo
// is raised without a message: a radius of 0 becomes 0.01.
float Checked(float v, float lo, float current, const char* what, const Component& c) {
  if (!std::isfinite(v)) {
    Log::Error("{} of wheel '{}' must be finite; ignored", what, c.GetGameObject().Name());
    return current;
  }
  return std::max(v, lo);
}

// One bad value rejects the whole curve, so old and new values never mix. The slip minimums
// protect Evaluate: ExtremumSlip cannot be a zero divisor, and when both slips are equal its
// middle branch is never entered.
WheelFrictionCurve CheckedCurve(WheelFrictionCurve c, WheelFrictionCurve current, const Component& comp) {
  const float values[] = {c.ExtremumSlip, c.ExtremumValue, c.AsymptoteSlip, c.AsymptoteValue, c.Stiffness};
  for (float v : values)
    if (!std::isfinite(v) || v < 0) {
      Log::Error("friction curve of wheel '{}' needs finite values >= 0; ignored", comp.GetGameObject().Name());
      return current;
    }
  c.ExtremumSlip = std::max(c.ExtremumSlip, 1e-4f);
  c.AsymptoteSlip = std::max(c.AsymptoteSlip, c.ExtremumSlip);
  return c;
}

}  // namespace

// Only the size of the slip counts, and Stiffness is not applied here. With slips 0.4 and 0.8 and
// values 1 and 0.5, a slip of 0.2 gives 0.75, 0.6 gives 0.75 on the way down, and 1 gives 0.5.
float WheelFrictionCurve::Evaluate(float slip) const {
  slip = std::fabs(slip);
  if (slip <= ExtremumSlip) {
    // Smooth rise to the extremum (zero slope there).
    const float t = slip / ExtremumSlip;
    return ExtremumValue * t * (2.0f - t);
  }
  if (slip < AsymptoteSlip) {
    const float t = (slip - ExtremumSlip) / (AsymptoteSlip - ExtremumSlip);
    const float s = t * t * (3.0f - 2.0f * t);
    return ExtremumValue + (AsymptoteValue - ExtremumValue) * s;
  }
  return AsymptoteValue;
}

void WheelCollider::SetRadius(float r) { radius_ = Checked(r, 0.01f, radius_, "radius", *this); }
void WheelCollider::SetMass(float m) { mass_ = Checked(m, 0.01f, mass_, "mass", *this); }
void WheelCollider::SetSuspensionDistance(float d) {
  suspensionDistance_ = Checked(d, 0.0f, suspensionDistance_, "suspension distance", *this);
}

void WheelCollider::SetSuspensionSpring(JointSpring s) {
  if (!std::isfinite(s.Spring) || !std::isfinite(s.Damper) || !std::isfinite(s.TargetPosition)) {
    Log::Error("suspension spring of wheel '{}' must be finite; ignored", GetGameObject().Name());
    return;
  }
  s.Spring = std::max(s.Spring, 0.0f);
  s.Damper = std::max(s.Damper, 0.0f);
  s.TargetPosition = std::clamp(s.TargetPosition, 0.0f, 1.0f);
  spring_ = s;
}

void WheelCollider::SetForwardFriction(WheelFrictionCurve c) { forwardFriction_ = CheckedCurve(c, forwardFriction_, *this); }
void WheelCollider::SetSidewaysFriction(WheelFrictionCurve c) {
  sidewaysFriction_ = CheckedCurve(c, sidewaysFriction_, *this);
}
void WheelCollider::SetWheelDampingRate(float rate) { dampingRate_ = Checked(rate, 0.0f, dampingRate_, "damping rate", *this); }

// Non-finite input is dropped without a log message, here and in the two setters below. The sign
// is kept, so a negative torque drives backwards.
void WheelCollider::SetMotorTorque(float torque) {
  if (std::isfinite(torque)) motorTorque_ = torque;
}
void WheelCollider::SetBrakeTorque(float torque) {
  if (std::isfinite(torque)) brakeTorque_ = std::max(torque, 0.0f);
}
void WheelCollider::SetSteerAngle(float degrees) {
  if (std::isfinite(degrees)) steerAngle_ = degrees;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!grounded_) return false;
  hit = hit_;
  hit.HitCollider = hitCollider_.Get();
  // The collider may have gone since the last step; the result is then false although hit has been
  // overwritten.
  return hit.HitCollider != nullptr;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  const Transform& t = GetTransform();
  const Quat r = t.Rotation();
  const Vec3 up = r * Vec3::Up();
  // The wheel hangs lower the less it is compressed: a distance of 0.3 with 0.1 compressed puts it
  // 0.2 below the suspension origin.
  const float travel = suspensionDistance_ - compression_;
  position = t.TransformPoint(center_) - up * travel;
  // Read from the right: spin about the axle first, then steering, then the object's rotation, so
  // the axle turns with the steering.
  rotation = r * Quat::AngleAxis(steerAngle_, Vec3::Up()) * Quat::AngleAxis(spinAngle_, Vec3::Right());
}

}  // namespace eng
