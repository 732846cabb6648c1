// The states around a seat: climbing in, seated, getting out.
#include <algorithm>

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
  SetMovementEnabled(false);
  context.currentSeat = TargetSeat();
  if (IsOwner())
    if (Seat* seat = TargetSeat()) seat->SetCooldownServerRpc(true);
}

void EnteringVehicleState::ExitState() {
  if (IsOwner())
    if (Seat* seat = TargetSeat()) seat->SetCooldownServerRpc(false);
}

HumanStates EnteringVehicleState::GetNextState() {
  if (!TargetSeat()) return HumanStates::Default;
  // The walk the character came from loops on and is never the climb-in.
  if (!Layer0HasTag("Movement") && Layer0NormalizedTime() > 1) return HumanStates::OnVehicle;
  return StateKey;
}

// ---- OnVehicle ----------------------------------------------------------------------------------

OnVehicleState::OnVehicleState(EntityController& context) : HumanState(HumanStates::OnVehicle, context) {
  movementController = context.MovementController();
}

void OnVehicleState::SetVehicleIconShown(bool shown) const {
  Seat* seat = s.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  if (!vehicle || !IsLocalPlayer()) return;
  const eng::NetworkManager* net = context.GetNetworkManager();
  const VehicleOwnership owner = vehicle->GetOwnershipSettings();
  if (!net || !owner.hasOwner || owner.Owner != net->LocalClientId()) return;
  if (MinimapIcon* icon = vehicle->GetGameObject().GetComponent<MinimapIcon>()) icon->SetEnabled(shown);
}

void OnVehicleState::SetSeatedClothing(bool seated) const {
  Seat* seat = s.Get();
  Vehicle* vehicle = seat ? seat->GetVehicle() : nullptr;
  auto* clothing = context.GetComponent<SkinCustomizationSystem>();
  if (!vehicle || vehicle->Kind() != VehicleKind::Car || !clothing) return;
  auto& hidden = clothing->categoriesToRemove;
  for (ClothingCategory c : {ClothingCategory::Hat, ClothingCategory::Backpack}) {
    if (seated) {
      hidden.push_back(c);
    } else if (auto it = std::find(hidden.begin(), hidden.end(), c); it != hidden.end()) {
      hidden.erase(it);
    }
  }
  clothing->UpdateClothingSystem();
}

void OnVehicleState::EnterState() {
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
  PlayLayer0("Sitting", 1);
  if (RiggingController* rig = Rig(); rig && seat) {
    const CharacterIKTargets& t = seat->CharacterIKTarget;
    rig->SetTargets(t.Head.Get(), t.Chest.Get(), t.Hips.Get(), t.LeftLeg.Get(), t.LeftKnee.Get(), t.RightLeg.Get(),
                    t.RightKnee.Get(), t.LeftArm.Get(), t.RightArm.Get());
    rig->SetWeights(1);
  }
  context.ExitSeat.Remove(leaveListener_);
  leaveListener_ = context.ExitSeat.Add([this] { Leave(); });
}

void OnVehicleState::Leave() {
  Seat* seat = TargetSeat();
  if (!seat) return;
  if (EnterSide* side = seat->GetAvailableSide()) {
    side->ExitSeatServerRpc(context.NetworkObjectId());
    return;
  }
  // Every way out is blocked: over the top.
  eng::Transform& t = context.GetTransform();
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
      if (vehicle->Speed() < kSlowVehicleSpeed) vehicle->Input().HandBrake = 1;
    }
  LeaveFirstPerson();
}

HumanStates OnVehicleState::GetNextState() {
  if (!TargetSeat()) return HumanStates::Default;
  if (context.Health() <= 0) return HumanStates::Dead;
  return StateKey;
}

// ---- ExitingVehicle -----------------------------------------------------------------------------

void ExitingVehicleState::EnterState() {
  PlayLayer0(VehicleSpeed(TargetSeat()) > kSlowVehicleSpeed ? "JumpingFromVehicle" : "Unsitting");
}

void ExitingVehicleState::ExitState() {
  ResetRigTargets();
  tried = false;
}

HumanStates ExitingVehicleState::GetNextState() {
  if (!tried && IsOwner() && Layer0HasTag("Unsitting") && Layer0NormalizedTime() > 1) {
    if (Seat* seat = TargetSeat()) seat->ExitSeatServerRpc();
    tried = true;
  }
  if (!TargetSeat()) return HumanStates::Default;
  return StateKey;
}

}  // namespace game
