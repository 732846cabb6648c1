/*
 * Puts a character back under the walker's control and watches for what ends that. Entering clears
 * the seat, rig targets and ragdoll velocity left by other states and subscribes CheckImpact to
 * collisions; leaving unsubscribes it. GetNextState handles seats and death, while a vehicle's hit
 * goes round it and asks the machine for Ragdolling directly.
 */
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void DefaultState::EnterState() {
  Level();
  context.ApplyRootMotion();
  context.currentSeat.Reset();
  context.SetTargetSeat(nullptr);
  context.invincible = false;
  if (AnimatorController* layers = Layers()) layers->ResetAll();
  SetAnimatorEnabled(true);
  Detach();
  // Removing first keeps a single listener when the state is entered again without an exit; two
  // would handle each hit twice.
  context.OnCollision.Remove(impactListener_);
  impactListener_ = context.OnCollision.Add([this](const eng::Collision& c) { CheckImpact(c); });
  if (AnimatorController* layers = Layers()) layers->SetLayer(0, 0);
  GiveCameraOwnOptions(false);
  // Keeps the speed of an earlier hit out of the next fall.
  if (RagdollController* ragdoll = Ragdoll()) ragdoll->velocity = eng::Vec3::Zero();
  SetMovementEnabled(true);
  ResetRigTargets();
  LeaveFirstPerson();
}

void DefaultState::ExitState() {
  SetMovementEnabled(false);
  context.OnCollision.Remove(impactListener_);
  impactListener_ = 0;
}

HumanStates DefaultState::GetNextState() {
  if (TargetSeat()) return HumanStates::EnteringVehicle;
  if (context.Health() <= 0) return HumanStates::Dead;
  return StateKey;
}

void DefaultState::CheckImpact(const eng::Collision& collision) {
  eng::Rigidbody* body = collision.OtherRigidbody;
  if (!body) return;
  Vehicle* vehicle = body->GetGameObject().GetComponentInParent<Vehicle>(true);
  if (!vehicle) return;
  // A car backing into the walker hits as hard as one driving forwards.
  const float speed = vehicle->Speed();
  // The negated `>` also turns away a speed that is not a number.
  if (!(std::fabs(speed) > context.impactResistance * context.impactResistanceMultiplier)) return;
  body->AddForce(collision.Impulse);
  // Set before the transition, since entering Ragdolling activates the ragdoll. A reversing
  // vehicle has a negative speed, which throws the body backwards from it.
  if (RagdollController* ragdoll = Ragdoll()) ragdoll->velocity = vehicle->GetTransform().Forward() * speed;
  if (HumanStateMachineBase* machine = Machine()) machine->TransitionToState(HumanStates::Ragdolling);
}

}  // namespace game
