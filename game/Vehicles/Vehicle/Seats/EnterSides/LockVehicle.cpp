/*
 * Offers the lock choices and hands the chosen one to the vehicle the local player sits in. That
 * vehicle is looked up on each use through player, character and seat, so no pointer is kept
 * across a change of seat. The options and the active flag change together in ShowOptions.
 */
#include "game/Vehicles/Vehicle/Seats/EnterSides/LockVehicle.h"

#include "engine/net/NetworkManager.h"
#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

const char* LockVehicle::StateName(int state) {
  switch (state) {
    case 0: return "Trancado";
    case 1: return "Só passageiros";
    default: return "Destrancado";
  }
}

Vehicle* LockVehicle::LocalVehicle() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  Seat* seat = e ? e->TargetSeat() : nullptr;
  return seat ? seat->GetVehicle() : nullptr;
}

void LockVehicle::OnEnable() { Refresh(); }

void LockVehicle::OnDisable() { ShowOptions(false); }

void LockVehicle::ShowOptions(bool shown) {
  active = shown;
  for (auto& o : objs)
    if (eng::GameObject* go = o.Get()) go->SetActive(shown);
}

void LockVehicle::Toggle() {
  ShowOptions(!active);
  Refresh();
}

void LockVehicle::SetLockState(int state) {
  // A value outside 0 to 2 leaves the options open; a valid one closes them below, even when the
  // player does not own the vehicle.
  if (state < 0 || state > 2) return;
  Vehicle* v = LocalVehicle();
  const eng::NetworkManager* net = v ? v->GetNetworkManager() : nullptr;
  const VehicleOwnership o = v ? v->GetOwnershipSettings() : VehicleOwnership{};
  // Only the vehicle's proprietor chooses who may sit in it.
  if (v && net && o.hasOwner && o.Owner == net->LocalClientId()) v->SetLockState(static_cast<VehicleLockState>(state));
  ShowOptions(false);
  Refresh();
}

void LockVehicle::Refresh() {
  const Vehicle* v = LocalVehicle();
  // Without a vehicle the label falls back to state 2, "Destrancado".
  if (eng::Text* t = img.Get()) t->SetText(StateName(v ? static_cast<int>(v->LockState()) : 2));
}

}  // namespace game
