#pragma once
// Plain types shared by the physics components and the world: force modes, body settings,
// materials, query hits, contacts and the listener interfaces that receive contact and
// trigger callbacks.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace eng {

class Collider;
class Rigidbody;
class GameObject;

// How AddForce and friends interpret their vector.
enum class ForceMode {
  Force,           // newtons, applied over the physics step (mass matters)
  Acceleration,    // m/s², applied over the physics step (mass ignored)
  Impulse,         // N·s, applied at once at the next step (mass matters)
  VelocityChange,  // m/s, applied at once at the next step (mass ignored)
};

// Freezes of a body's motion along world axes. Values combine as a bit mask.
enum RigidbodyConstraints : std::uint32_t {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

// Stored for the front end, which smooths the drawn pose between physics steps.
enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };

enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction { Ignore, Collide };

// How the friction or bounce of two touching materials combine. When the two differ, the
// one listed later wins (Maximum over Multiply over Minimum over Average).
enum class PhysicsMaterialCombine { Average, Minimum, Multiply, Maximum };

struct PhysicsMaterial {
  float DynamicFriction = 0.6f;
  float StaticFriction = 0.6f;
  float Bounciness = 0.0f;  // 0..1
  PhysicsMaterialCombine FrictionCombine = PhysicsMaterialCombine::Average;
  PhysicsMaterialCombine BounceCombine = PhysicsMaterialCombine::Average;
  bool operator==(const PhysicsMaterial&) const = default;
};

// Result of a ray or shape cast. The pointers are valid for the frame of the call (a
// destroyed object is freed at the end of the step).
struct RaycastHit {
  Vec3 Point;
  Vec3 Normal;
  float Distance = 0;
  Collider* HitCollider = nullptr;
  Rigidbody* HitRigidbody = nullptr;  // the body the collider belongs to, or null (static)
  int TriangleIndex = -1;             // for mesh colliders
  GameObject* Object() const;         // the collider's object
};

struct ContactPoint {
  Vec3 Point;
  Vec3 Normal;             // from the other collider towards this one
  float Separation = 0;    // negative while penetrating
  Collider* ThisCollider = nullptr;
  Collider* OtherCollider = nullptr;
};

// What a collision callback receives, seen from the receiving side. Pointers are valid for
// the duration of the callback.
struct Collision {
  Collider* ThisCollider = nullptr;
  Collider* OtherCollider = nullptr;
  Rigidbody* ThisRigidbody = nullptr;
  Rigidbody* OtherRigidbody = nullptr;  // null when the other side is static
  GameObject* OtherObject = nullptr;
  std::vector<ContactPoint> Contacts;   // empty on exit
  Vec3 Impulse;                         // total impulse this step applied to this side (N·s)
  Vec3 RelativeVelocity;                // other body's velocity minus this body's, before the step
};

// Components that want contact callbacks derive from these too (multiple inheritance); the
// world finds them on the collider's object and on its body's object.
class CollisionListener {
 public:
  virtual ~CollisionListener() = default;
  virtual void OnCollisionEnter(const Collision& collision) {}
  virtual void OnCollisionStay(const Collision& collision) {}
  virtual void OnCollisionExit(const Collision& collision) {}
};

class TriggerListener {
 public:
  virtual ~TriggerListener() = default;
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerStay(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}
};

// Suspension spring of a wheel or spring of a hinge.
struct JointSpring {
  float Spring = 0;          // N/m (or N·m/rad)
  float Damper = 0;          // N·s/m
  float TargetPosition = 0;  // wheel: 0 fully extended .. 1 fully compressed; hinge: degrees
};

struct JointLimits {
  float Min = 0;  // degrees
  float Max = 0;  // degrees
  float Bounciness = 0;
};

struct JointMotor {
  float TargetVelocity = 0;  // degrees per second
  float Force = 0;           // N·m
  bool FreeSpin = false;     // the motor only accelerates, never brakes
};

struct SoftJointLimit {
  float Limit = 0;  // metres for linear limits, degrees for angular ones
  float Bounciness = 0;
};

enum class ConfigurableJointMotion { Locked, Limited, Free };

// The tyre's grip as a function of slip: rising from (0, 0) to the extremum, falling to the
// asymptote and flat beyond. Values are friction coefficients (force / normal load), scaled
// by Stiffness.
struct WheelFrictionCurve {
  float ExtremumSlip = 0.4f;
  float ExtremumValue = 1.0f;
  float AsymptoteSlip = 0.8f;
  float AsymptoteValue = 0.5f;
  float Stiffness = 1.0f;
  float Evaluate(float slip) const;  // of |slip|, without Stiffness
};

struct WheelHit {
  Vec3 Point;
  Vec3 Normal;
  Vec3 ForwardDir;    // rolling direction on the ground, steering included
  Vec3 SidewaysDir;   // to the wheel's right on the ground
  float Force = 0;    // suspension force carried by the ground (N)
  float ForwardSlip = 0;   // negative while the tyre pulls (accelerating), positive while braking
  float SidewaysSlip = 0;  // sliding over rolling speed; positive while sliding to the right
  Collider* HitCollider = nullptr;
};

}  // namespace eng
