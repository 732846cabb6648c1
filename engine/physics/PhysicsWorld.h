#pragma once
// The runtime's physics world (add it with runtime.AddSubsystem<PhysicsWorld>()).
//
// Each PhysicsStep(dt), after the FixedUpdates:
//   1. colliders, bodies and joints added, removed or changed since the last step are
//      (re)built; Transforms moved by code are taken in (a moved dynamic body is teleported,
//      a kinematic body moves to its MovePosition target, static colliders follow);
//   2. gathered forces and impulses, drag and joint limits are applied; wheel colliders
//      push their bodies;
//   3. the simulation advances by exactly one fixed step of dt;
//   4. dynamic bodies' poses are written back into their Transforms (parents first);
//   5. contact and trigger callbacks are delivered (enter, stay, exit), pairs in a fixed
//      order, to the listeners on each collider's object and on its body's object.
// Callbacks may destroy or disable anything; events concerning an object destroyed meanwhile
// are skipped. A collider that is disabled produces its exit events at the next step; one
// that is destroyed produces them just before it is freed (to the surviving side only).
// Collision callbacks need a non-kinematic body on one side; trigger callbacks a body
// (kinematic or not) on one side. Stay events are not sent for pairs that are asleep.
//
// Queries see the state of the last step plus colliders added or changed since (call
// SyncTransforms() first to take in Transforms moved since the last step); kinematic bodies
// that touch nothing are seen where their Transforms were at the first query after a step. Masks select the
// colliders' object layers; triggers are skipped unless asked for. A ray or shape cast that
// starts inside a collider does not report that collider.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {

class Collider;
class Rigidbody;
class WheelCollider;
class Joint;
namespace detail {
struct WorldImpl;
}

class PhysicsWorld final : public Subsystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of a component's runtime, or null.
  static PhysicsWorld* Of(const Runtime& runtime) { return runtime.GetSubsystem<PhysicsWorld>(); }

  Vec3 Gravity() const { return gravity_; }
  void SetGravity(Vec3 g);

  // Layer collision matrix (symmetric; every pair collides by default).
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  // Keeps two colliders from touching each other (or lets them again).
  void IgnoreCollision(const Collider& a, const Collider& b, bool ignore = true);
  bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

  // ---- Queries -------------------------------------------------------------------------
  // Nearest hit along the ray; direction need not be normalised (a zero one hits nothing).
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
               LayerMask mask = Layers::kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
               LayerMask mask = Layers::kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  // Every collider along the ray (one hit each, its nearest), sorted by distance.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                     LayerMask mask = Layers::kDefaultRaycastLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  // A sphere swept from origin; Point and Normal are those of the first contact.
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                  LayerMask mask = Layers::kDefaultRaycastLayers,
                  QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  std::vector<RaycastHit> SphereCastAll(Vec3 origin, float radius, Vec3 direction, float maxDistance = kInfinity,
                                        LayerMask mask = Layers::kDefaultRaycastLayers,
                                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  // An oriented box (half extents) swept from center.
  bool BoxCast(Vec3 center, Vec3 halfExtents, Vec3 direction, RaycastHit& hit, Quat orientation = Quat::Identity(),
               float maxDistance = kInfinity, LayerMask mask = Layers::kDefaultRaycastLayers,
               QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  std::vector<RaycastHit> BoxCastAll(Vec3 center, Vec3 halfExtents, Vec3 direction,
                                     Quat orientation = Quat::Identity(), float maxDistance = kInfinity,
                                     LayerMask mask = Layers::kDefaultRaycastLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  // Colliders overlapping the volume, in a fixed order.
  std::vector<Collider*> OverlapBox(Vec3 center, Vec3 halfExtents, Quat orientation = Quat::Identity(),
                                    LayerMask mask = Layers::kAll,
                                    QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, LayerMask mask = Layers::kAll,
                                       QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  bool CheckSphere(Vec3 center, float radius, LayerMask mask = Layers::kDefaultRaycastLayers,
                   QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

  // Takes in Transforms moved by code since the last step (the step does this itself).
  void SyncTransforms();

  // Counts, for diagnostics and tests.
  std::size_t BodyCount() const;
  std::size_t ColliderCount() const;
  // Pairs of objects whose bounds overlap (what the narrow phase looks at each step).
  std::size_t BroadphasePairCount() const;
  // Kinematic bodies whose colliders touch nothing: they cost nothing per step, and a query
  // on their layers takes in their poses first.
  std::size_t QueryOnlyBodyCount() const;
  // Of those, the ones no query has come near yet: they have no Bullet object at all.
  std::size_t ParkedBodyCount() const;

  // ---- Subsystem ----------------------------------------------------------------------
  void PhysicsStep(float dt) override;
  void Shutdown() override;

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class Joint;
  friend struct detail::WorldImpl;

  Vec3 gravity_{0, -9.81f, 0};
  std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace eng
