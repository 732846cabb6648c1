#pragma once
// A simulated body. Its shape is the compound of the colliders on its object and on child
// objects that have no Rigidbody of their own nearer to them. Settings can be changed at any
// time; structural ones (mass, centre of mass, kinematic) take effect at the next physics
// step or query. Angular velocities are in radians per second (the game's formulas expect it).
//
// Forces and impulses are gathered and applied at the next physics step; Velocity() reads the
// body's current velocity without them, and SetVelocity takes effect at once.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {

class PhysicsWorld;
namespace detail {
struct BodyRec;
struct WorldImpl;
}  // namespace detail

class Rigidbody final : public Component {
 public:
  ~Rigidbody() override;

  float Mass() const { return mass_; }
  void SetMass(float mass);  // at least 1e-7 kg
  float Drag() const { return drag_; }
  void SetDrag(float drag);  // per second, velocity *= 1 / (1 + drag × dt)
  float AngularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool UseGravity() const { return useGravity_; }
  void SetUseGravity(bool on);
  bool IsKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic);

  // Centre of mass in the object's local space (unscaled). Computed from the colliders unless
  // set; ResetCenterOfMass goes back to the computed one.
  Vec3 CenterOfMass() const;
  void SetCenterOfMass(Vec3 local);
  void ResetCenterOfMass();
  Vec3 WorldCenterOfMass() const;
  // Principal moments of inertia (kg·m²) as computed from the colliders.
  Vec3 InertiaTensor() const;

  Vec3 Velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 AngularVelocity() const;  // rad/s, world axes
  void SetAngularVelocity(Vec3 w);
  // Speed caps; kInfinity means unlimited. Defaults: unlimited linear, 7 rad/s angular.
  float MaxLinearVelocity() const { return maxLinearVelocity_; }
  void SetMaxLinearVelocity(float v);
  float MaxAngularVelocity() const { return maxAngularVelocity_; }
  void SetMaxAngularVelocity(float w);

  std::uint32_t Constraints() const { return constraints_; }
  void SetConstraints(std::uint32_t freezes);  // RigidbodyConstraints bits
  RigidbodyInterpolation Interpolation() const { return interpolation_; }
  void SetInterpolation(RigidbodyInterpolation mode) { interpolation_ = mode; }
  CollisionDetectionMode CollisionDetection() const { return collisionDetection_; }
  void SetCollisionDetection(CollisionDetectionMode mode);

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  // Velocity of a world point moving with the body.
  Vec3 GetPointVelocity(Vec3 worldPoint) const;
  Vec3 GetRelativePointVelocity(Vec3 localPoint) const;

  // Pose of the body (its object's world pose).
  Vec3 Position() const;
  Quat Rotation() const;
  // Kinematic bodies move there during the next step, pushing what is in the way; other
  // bodies are placed there at the next step (as a teleport).
  void MovePosition(Vec3 position);
  void MoveRotation(Quat rotation);

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnTransformParentChanged() override;

 private:
  friend class PhysicsWorld;
  friend struct detail::WorldImpl;
  void MarkMassDirty();
  void AccumulateForce(Vec3 force, ForceMode mode);
  void AccumulateTorque(Vec3 torque, ForceMode mode);

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool customCenterOfMass_ = false;
  Vec3 centerOfMass_;
  float maxLinearVelocity_ = kInfinity;
  float maxAngularVelocity_ = 7.0f;
  std::uint32_t constraints_ = 0;
  RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
  CollisionDetectionMode collisionDetection_ = CollisionDetectionMode::Discrete;
  // Kept while the body is not in a world.
  Vec3 velocity_, angularVelocity_;

  PhysicsWorld* world_ = nullptr;
  detail::BodyRec* rec_ = nullptr;
};

}  // namespace eng
