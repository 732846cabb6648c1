// The states around a seat: climbing in, seated, getting out.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "game/ClothingSystem/SkinCustomizationSystem.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/CameraConfig.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

// ---- EnteringVehicle -----------------------------------------------------------------------------

void EnteringVehicleState::EnterState() {
  // Restarted by each entry, so the timeout measures this climb-in and not an earlier one.
  enteredAt_ = context.GetRuntime().Time().GameTime();
  SetMovementEnabled(false);
  context.currentSeat = TargetSeat();
  if (IsOwner())
    if (Seat* seat = TargetSeat()) seat->SetCooldownServerRpc(true);
}

// Runs however the climb-in ends, seated or timed out, and lifts the cooldown set at entry while
// there is still a target seat.
void EnteringVehicleState::ExitState() {
  if (IsOwner())
    if (Seat* seat = TargetSeat()) seat->SetCooldownServerRpc(false);
}

// The finished climb-in is tested before the timeout, so it wins if both hold in one step. Without
// an animator controller the time reads 0, and only the timeout or a lost seat ends this state.
HumanStates EnteringVehicleState::GetNextState() {
  if (!TargetSeat()) return HumanStates::Default;
  // The walk the character came from loops on and is never the climb-in.
  if (!Layer0HasTag("Movement") && Layer0NormalizedTime() > 1) return HumanStates::OnVehicle;
  // The climb-in never came: give the seat up and walk again rather than stand frozen.
  if (context.GetRuntime().Time().GameTime() - enteredAt_ > kClimbInTimeout) {
    eng::Log::Error("{}: the climb-in did not play within {} s; walking again", context.GetGameObject().Name(),
                    kClimbInTimeout);
    ReleaseSeatIfOwner();
    return HumanStates::Default;
  }
  return StateKey;
}

// ---- OnVehicle ----------------------------------------------------------------------------------

OnVehicleState::OnVehicleState(EntityController& context) : HumanState(HumanStates::OnVehicle, context) {
  // Read once at construction, unlike the Movement() helper, which asks the context each time.
  movementController = context.MovementController();
}

void OnVehicleState::SetVehicleIconShown(bool shown) const {
  Seat* seat = s.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  if (!vehicle || !IsLocalPlayer()) return;
  const eng::NetworkManager* net = context.GetNetworkManager();
  const VehicleOwnership owner = vehicle->GetOwnershipSettings();
  // The icon is switched only for the player who owns this vehicle; a passenger in someone else's
  // vehicle leaves it as it is.
  if (!net || !owner.hasOwner || owner.Owner != net->LocalClientId()) return;
  if (MinimapIcon* icon = vehicle->GetGameObject().GetComponent<MinimapIcon>()) icon->SetEnabled(shown);
}

// Reads the seat kept in `s`, not the target seat, which may already be gone when the state exits.
void OnVehicleState::SetSeatedClothing(bool seated) {
  // Once each way: an entry run again (a takeover, an ownership change) adds no second copy
  // that the exit would leave behind.
  if (seated == clothingHidden_) return;
  Seat* seat = s.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  auto* clothing = context.GetComponent<SkinCustomizationSystem>();
  // Returning before the flag is set means that a motorcycle rider, say, hides nothing and the
  // matching exit call has nothing to undo.
  if (seated && (!vehicle || vehicle->Kind() != VehicleKind::Car || !clothing)) return;
  clothingHidden_ = seated;
  if (!clothing) return;
  auto& hidden = clothing->categoriesToRemove;
  for (ClothingCategory c : {ClothingCategory::Hat, ClothingCategory::Backpack}) {
    if (seated) {
      hidden.push_back(c);
    } else if (auto it = std::find(hidden.begin(), hidden.end(), c); it != hidden.end()) {
      // Takes out one copy only, so a category that was also listed for another reason stays
      // listed.
      hidden.erase(it);
    }
  }
  clothing->UpdateClothingSystem();
}

void OnVehicleState::EnterState() {
  // Must come first: the icon and clothing helpers below work on `s`.
  s = TargetSeat();
  SetVehicleIconShown(false);
  SetSeatedClothing(true);
  Seat* seat = s.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  if (IsLocalPlayer() && vehicle)
    if (CameraBrain* camera = CameraBrain::Instance())
      if (auto* config = vehicle->GetGameObject().GetComponent<CameraConfig>()) camera->SetData(config->cameraOptions);
  context.currentSeat = seat;
  SetMovementEnabled(false);
  if (seat) context.GetTransform().SetPositionAndRotation(seat->GetTransform().Position(), seat->GetTransform().Rotation());
  context.vehiclesNear.clear();
  // Starts at the end of the animation, so the character is shown seated at once instead of
  // sitting down again.
  PlayLayer0("Sitting", 1);
  if (RiggingController* rig = Rig(); rig && seat) {
    const CharacterIKTargets& t = seat->CharacterIKTarget;
    rig->SetTargets(t.Head.Get(), t.Chest.Get(), t.Hips.Get(), t.LeftLeg.Get(), t.LeftKnee.Get(), t.RightLeg.Get(),
                    t.RightKnee.Get(), t.LeftArm.Get(), t.RightArm.Get());
    rig->SetWeights(1);
  }
  // Dropping the earlier listener first keeps a repeated entry from making one exit request call
  // Leave() twice.
  context.ExitSeat.Remove(leaveListener_);
  leaveListener_ = context.ExitSeat.Add([this] { Leave(); });
}

// With a clear side this only asks the server and changes no state here. The blocked case moves
// the character, releases the seat and requests Default itself.
void OnVehicleState::Leave() {
  Seat* seat = TargetSeat();
  if (!seat) return;
  if (EnterSide* side = seat->GetAvailableSide()) {
    side->ExitSeatServerRpc(context.NetworkObjectId());
    return;
  }
  // Every way out is blocked: over the top.
  eng::Transform& t = context.GetTransform();
  // Two units up from the present position, so a height of 1 becomes 3.
  t.SetPosition(t.Position() + eng::Vec3::Up() * 2.0f);
  seat->ExitSeatServerRpc();
  if (HumanStateMachineBase* machine = Machine()) machine->TransitionToState(HumanStates::Default);
}

void OnVehicleState::ExitState() {
  SetVehicleIconShown(true);
  SetSeatedClothing(false);
  context.ExitSeat.Remove(leaveListener_);
  leaveListener_ = 0;
  if (Seat* seat = TargetSeat())
    if (Vehicle* vehicle = seat->GetVehicle()) {
      vehicle->Input().ResetValues();
      // At -3 m/s the handbrake goes on; at -6 m/s it keeps what ResetValues() left.
      if (std::fabs(vehicle->Speed()) < kSlowVehicleSpeed) vehicle->Input().HandBrake = 1;  // reversing too
    }
  LeaveFirstPerson();
}

// The seat is tested before health, so a character that has lost its seat goes to Default even at
// zero health.
HumanStates OnVehicleState::GetNextState() {
  if (!TargetSeat()) return HumanStates::Default;
  if (context.Health() <= 0) return HumanStates::Dead;
  return StateKey;
}

// ---- ExitingVehicle -----------------------------------------------------------------------------

void ExitingVehicleState::EnterState() {
  // By the speed either way: leaving a car reversing fast is a jump too.
  PlayLayer0(std::fabs(VehicleSpeed(TargetSeat())) > kSlowVehicleSpeed ? "JumpingFromVehicle" : "Unsitting");
}

// Clearing `tried` lets the next exit send its own release request, since the state object is
// reused.
void ExitingVehicleState::ExitState() {
  ResetRigTargets();
  tried = false;
}

HumanStates ExitingVehicleState::GetNextState() {
  // The tag is needed as well as the time: the seated pose was started at time 1 and could pass
  // for a finished exit. `tried` keeps the request from going out again on every physics step
  // until the seat is released.
  if (!tried && IsOwner() && Layer0HasTag("Unsitting") && Layer0NormalizedTime() > 1) {
    if (Seat* seat = TargetSeat()) seat->ExitSeatServerRpc();
    tried = true;
  }
  // Leaving the state waits for the target seat to become empty, not for the request to be sent.
  if (!TargetSeat()) return HumanStates::Default;
  return StateKey;
}

}  // namespace game
