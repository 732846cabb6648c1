/*
 * Builds the character's nine state objects and gives them shared helpers that reach its animator,
 * rig, camera and seat through the context. The state manager fills its slots through
 * InitializeStates, then enters, evaluates and exits the states, which call these helpers. Entry
 * and exit run on every peer, so helpers that act for one peer test for the owner, server or local
 * player themselves.
 */
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void HumanStateMachine::InitializeStates() {
  auto* context = GetComponent<EntityController>();
  if (!context) throw std::runtime_error("a human state machine needs an EntityController on its object");
  // Leaves nine empty slots; a key whose slot stayed empty would make the manager's Slot() throw.
  States.resize(static_cast<std::size_t>(AmountOfStates));
  // Files each state under its own key, so the order of the calls below does not matter: DeadState
  // lands in slot 8. The key can still be read here because std::move only casts; the pointer
  // moves in the assignment.
  auto put = [&](std::unique_ptr<State> s) { States[static_cast<std::size_t>(s->StateKey)] = std::move(s); };
  put(std::make_unique<DefaultState>(*context));
  put(std::make_unique<OnVehicleState>(*context));
  put(std::make_unique<RagdollingState>(*context));
  put(std::make_unique<ChangingSeatState>(*context));
  put(std::make_unique<EnteringVehicleState>(*context));
  put(std::make_unique<ExitingVehicleState>(*context));
  put(std::make_unique<GettingUpState>(*context));
  put(std::make_unique<CustomizingClothingState>(*context));
  put(std::make_unique<DeadState>(*context));
}

// ---- Helpers -----------------------------------------------------------------------------------

HumanStateMachineBase* HumanState::Machine() const { return context.HumanStateMachine(); }
eng::Animator* HumanState::Animator() const { return context.Animator(); }
AnimatorController* HumanState::Layers() const { return context.GetComponent<AnimatorController>(); }
MovementController* HumanState::Movement() const { return context.MovementController(); }
RagdollController* HumanState::Ragdoll() const { return context.RagdollController(); }
RiggingController* HumanState::Rig() const { return context.RiggingController(); }
Seat* HumanState::TargetSeat() const { return context.TargetSeat(); }
bool HumanState::IsOwner() const { return context.IsOwner(); }
bool HumanState::IsLocalPlayer() const { return context.IsLocalPlayerCharacter(); }

// A body tumbled to Euler angles (20, 90, 5) ends at (0, 90, 0), upright and still facing the same
// way.
void HumanState::Level() const {
  eng::Transform& t = context.GetTransform();
  t.SetRotation(eng::Quat::Euler(0, t.Rotation().EulerAngles().y, 0));
}

void HumanState::Detach() const {
  if (!context.IsServer()) return;
  eng::NetworkObject* no = context.GetNetworkObject();
  if (no && context.GetTransform().Parent()) no->TryRemoveParent(true);
}

// Switches only the character's colliders; the movement controller itself is not touched here.
void HumanState::SetMovementEnabled(bool on) const { context.SetCollidersActive(on); }

void HumanState::SetAnimatorEnabled(bool on) const {
  if (eng::Animator* a = Animator()) a->SetEnabled(on);
}

void HumanState::ResetRigTargets() const {
  if (RiggingController* rig = Rig()) rig->ResetTargets();
}

void HumanState::GiveCameraOwnOptions(bool dontDoTransition) const {
  if (!IsLocalPlayer()) return;
  CameraBrain* camera = CameraBrain::Instance();
  CameraConfig* config = context.CameraConfig();
  if (!camera || !config) return;
  // A copy, so the flag set below does not stick to the character's config. Passing false keeps
  // whatever the config says.
  CameraBrainData data = config->cameraOptions;
  if (dontDoTransition) data.DontDoTransition = true;
  camera->SetData(data);
}

void HumanState::LeaveFirstPerson() const {
  if (!IsLocalPlayer()) return;
  if (CameraBrain* camera = CameraBrain::Instance(); camera && camera->FirstPerson()) camera->SetFirstPerson(false);
}

// Only sends the request; the target seat is not cleared here, so callers must not count on it
// being empty afterwards.
void HumanState::ReleaseSeatIfOwner() const {
  Seat* seat = TargetSeat();
  if (!seat || !IsOwner()) return;
  seat->ExitSeatServerRpc();
}

// Time is counted in lengths of the animation: 0 is its start, 1 its end.
void HumanState::PlayLayer0(const char* state, float normalizedTime) const {
  if (eng::Animator* a = Animator(); a && a->HasController()) a->Play(state, 0, normalizedTime);
}

bool HumanState::Layer0HasTag(const char* tag) const {
  eng::Animator* a = Animator();
  return a && a->HasController() && a->GetCurrentAnimatorStateInfo(0).IsTag(tag);
}

// Passes 1 when the animation has played through once, and a looping one counts on. Without a
// controller it stays 0, so a state waiting for more than 1 needs another way out.
float HumanState::Layer0NormalizedTime() const {
  eng::Animator* a = Animator();
  if (!a || !a->HasController()) return 0.0f;
  return a->GetCurrentAnimatorStateInfo(0).normalizedTime;
}

// Negative in reverse, so callers comparing it with kSlowVehicleSpeed take the absolute value. No
// seat or vehicle counts as standing still.
float HumanState::VehicleSpeed(Seat* seat) {
  const Vehicle* v = seat ? seat->GetVehicle() : nullptr;
  return v ? v->Speed() : 0.0f;
}

}  // namespace game
