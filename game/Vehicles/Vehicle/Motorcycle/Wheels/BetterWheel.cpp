/*
 * Finds the vehicle's body at start, then each physics step casts a ray down from the wheel and
 * corrects that body directly, first its position and then its velocity. The ray is no longer than
 * the radius, so the wheel only pushes the body up and never pulls it down to ground further away.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Wheels/BetterWheel.h"

#include "engine/core/Transform.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void BetterWheel::Start() {
  controller = GetComponentInParent<Vehicle>(true);
  // The search starts at the parent, so a body on the wheel's own object is not taken for the
  // vehicle's.
  if (const eng::Transform* parent = GetTransform().Parent())
    rbConnected = parent->GetGameObject().GetComponentInParent<eng::Rigidbody>(true);
}

void BetterWheel::FixedUpdate() {
  eng::Rigidbody* body = rbConnected.Get();
  eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(GetRuntime());
  if (!body || !physics || body->IsKinematic()) return;
  const eng::Vec3 u = body->GetTransform().Up();
  const eng::Vec3 wheel = GetTransform().Position();
  eng::RaycastHit hit;
  // Not against the vehicle itself.
  const eng::LayerMask mask = eng::Layers::kDefaultRaycastLayers & ~eng::Layers::Bit(body->GetGameObject().Layer());
  if (!physics->Raycast(wheel, -u, hit, radius, mask, eng::QueryTriggerInteraction::Ignore)) return;
  // A hit 0.2 m below a wheel of radius 0.3 m raises the body by 0.1 m along its up axis.
  eng::Vec3 d = hit.Point - wheel;
  // A ray that hits right at the wheel's centre gives no direction to normalize, so the arm
  // becomes zero.
  d = d.SqrMagnitude() < 1e-10f ? eng::Vec3{} : d.Normalized();
  // The wheel's centre sits `radius` above the ground.
  body->MovePosition(hit.Point + u * radius - (wheel - body->Position()));
  // The contact point stops.
  const eng::Vec3 arm = d * radius;
  const eng::Vec3 pointVelocity = body->Velocity() + eng::Vec3::Cross(body->AngularVelocity(), arm);
  body->AddForceAtPosition(-pointVelocity, wheel + arm, eng::ForceMode::VelocityChange);
}

}  // namespace game
