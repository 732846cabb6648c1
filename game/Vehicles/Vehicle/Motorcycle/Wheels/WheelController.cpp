/*
 * Passes the physics engine's collision callbacks on as a flag and an event, which other code
 * reads or listens to. Start looks up the vehicle, body and collider these callbacks and their
 * users need.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Wheels/WheelController.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void WheelController::Start() {
  controller = GetComponentInParent<Vehicle>(true);
  rb = GetComponent<eng::Rigidbody>();
  Collider = GetComponent<eng::SphereCollider>();
  // A wheel spins as fast as the road makes it.
  if (eng::Rigidbody* b = rb.Get()) b->SetMaxAngularVelocity(eng::kInfinity);
}

void WheelController::OnCollisionEnter(const eng::Collision&) {
  if (!cancelAngularVelocity) return;
  if (Vehicle* v = controller.Get())
    if (eng::Rigidbody* b = v->body.Get()) b->SetAngularVelocity({});
}

void WheelController::OnCollisionStay(const eng::Collision& collision) {
  // Set on every stay, not on enter: when one of two contacts ends and clears the flag, the other
  // sets it again.
  isColliding = true;
  if (getInfo) CollisionStay.Raise(collision);
}

void WheelController::OnCollisionExit(const eng::Collision&) { isColliding = false; }

}  // namespace game
