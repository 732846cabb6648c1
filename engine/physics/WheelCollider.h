#pragma once
// A ray-cast wheel on the nearest Rigidbody above it. Every physics step it casts from its
// suspension origin (its Transform's position plus Center) down its Transform's -Y over
// SuspensionDistance + Radius, and pushes the body with:
//  - the suspension: the wheel's share of the body's weight (its sprung mass) carried at the
//    spring's target position, plus Spring × (compression - target) + Damper × compression
//    speed, never pulling the body towards the ground;
//  - the tyre: longitudinal and lateral forces from the two friction curves at the current
//    slip, times the normal load, within a friction ellipse, and never more than would stop
//    the contact patch sliding within the step (no jitter at rest or at walking pace).
// The wheel's spin is integrated from MotorTorque, BrakeTorque (which holds a stopped wheel),
// the tyre's reaction and WheelDampingRate, solved implicitly so that a light wheel stays
// stable at the fixed step. Positive SteerAngle (degrees) turns the wheel to the right.
// On a kinematic body the wheel tracks the ground but pushes nothing.
// A body whose wheels have no motor torque and that stays below the sleeping speeds for half
// a second is put to sleep (a parked vehicle costs nothing); it wakes when a wheel's inputs
// change, when something touches it or when it is moved.
#include "engine/physics/Collider.h"

namespace eng {

class WheelCollider final : public Collider {
 public:
  WheelCollider() : Collider(Kind::Wheel) {}

  Vec3 Center() const { return center_; }
  void SetCenter(Vec3 c) { center_ = c; }
  float Radius() const { return radius_; }
  void SetRadius(float r);  // at least 0.01
  float Mass() const { return mass_; }
  void SetMass(float m);  // at least 0.01
  float SuspensionDistance() const { return suspensionDistance_; }
  void SetSuspensionDistance(float d);  // at least 0
  JointSpring SuspensionSpring() const { return spring_; }
  void SetSuspensionSpring(JointSpring s);  // spring, damper >= 0; target clamped to 0..1
  // Where suspension and tyre forces act: this far above the base of the resting wheel,
  // along the suspension.
  float ForceAppPointDistance() const { return forceAppPointDistance_; }
  void SetForceAppPointDistance(float d) { forceAppPointDistance_ = d; }
  WheelFrictionCurve ForwardFriction() const { return forwardFriction_; }
  void SetForwardFriction(WheelFrictionCurve c);
  WheelFrictionCurve SidewaysFriction() const { return sidewaysFriction_; }
  void SetSidewaysFriction(WheelFrictionCurve c);
  float WheelDampingRate() const { return dampingRate_; }
  void SetWheelDampingRate(float rate);  // N·m per rad/s, at least 0

  float MotorTorque() const { return motorTorque_; }
  void SetMotorTorque(float torque);
  float BrakeTorque() const { return brakeTorque_; }
  void SetBrakeTorque(float torque);  // at least 0
  float SteerAngle() const { return steerAngle_; }
  void SetSteerAngle(float degrees);

  // Revolutions per minute, positive rolling forwards.
  float Rpm() const { return angularVelocity_ * 60.0f / (2.0f * kPi); }
  bool IsGrounded() const { return grounded_; }
  // False (hit untouched) while the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  // Centre and rotation of the drawn wheel: suspension travel, steering and spin.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // The share of the body's mass this wheel carries, computed from the wheel layout.
  float SprungMass() const { return sprungMass_; }
  // Current suspension compression, 0 (fully extended) .. SuspensionDistance.
  float Compression() const { return compression_; }

 private:
  friend struct detail::WorldImpl;

  Vec3 center_;
  float radius_ = 0.5f;
  float mass_ = 20.0f;
  float suspensionDistance_ = 0.3f;
  JointSpring spring_{35000.0f, 4500.0f, 0.5f};
  float forceAppPointDistance_ = 0.0f;
  WheelFrictionCurve forwardFriction_{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  WheelFrictionCurve sidewaysFriction_{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  float dampingRate_ = 0.25f;
  float motorTorque_ = 0, brakeTorque_ = 0, steerAngle_ = 0;

  // State integrated by the world.
  float angularVelocity_ = 0;  // rad/s
  float spinAngle_ = 0;        // degrees
  float compression_ = 0;
  float sprungMass_ = 0;
  bool grounded_ = false;
  float lastMotor_ = 0, lastBrake_ = 0, lastSteer_ = 0;  // inputs at the last step (wake a parked body)
  WheelHit hit_;
  Ref<Collider> hitCollider_;
};

}  // namespace eng
