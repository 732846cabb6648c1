/*
 * Turns the local player's position and state into arrival and departure calls for a service
 * point. Each frame, Update picks the character or the vehicle that the access mode asks for,
 * tests its distance and passes a change to Set, which stores it and calls onPresence. Frames
 * without a change call nothing.
 */
#include "game/Roleplaying/ServicePlace.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

// Without a state machine a character counts as Default, hence as on foot and never as driving.
HumanStates StateOf(const EntityController& e) {
  const HumanStateMachineBase* sm = e.HumanStateMachine();
  return sm ? sm->CurrentState() : HumanStates::Default;
}

bool Near(eng::Vec3 a, eng::Vec3 b, float r) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz <= r * r && std::fabs(a.y - b.y) <= 3.0f;
}

}  // namespace

EntityController* ServicePlace::CharacterOnFoot() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e || e->IsDestroying() || StateOf(*e) != HumanStates::Default) return nullptr;
  return e;
}

Vehicle* ServicePlace::DrivenVehicle() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e || StateOf(*e) != HumanStates::OnVehicle) return nullptr;
  Seat* seat = e->TargetSeat();
  if (!seat || !seat->WillGrantOwnership()) return nullptr;
  Vehicle* v = seat->GetVehicle();
  return v && !v->IsDestroying() ? v : nullptr;
}

void ServicePlace::Update() {
  const eng::Vec3 here = GetTransform().Position();
  // Two radii stop flicker at the edge: with 1.5 and 2.5, a player at 2 m has not arrived, but one
  // already present stays.
  const float r = present_ ? leaveRadius : radius;
  bool now = false;
  if (access == ServiceAccess::OnFoot) {
    if (EntityController* e = CharacterOnFoot()) now = Near(e->GetTransform().Position(), here, r);
  } else if (Vehicle* v = DrivenVehicle()) {
    bool allowed = true;
    if (access == ServiceAccess::DrivingOwn) {
      const VehicleOwnership o = v->GetOwnershipSettings();
      const eng::NetworkManager* net = v->GetNetworkManager();
      // The vehicle needs an owner, that owner must be this client, and its personal id must not
      // be the free-vehicle one.
      allowed = o.hasOwner && net && o.Owner == net->LocalClientId() && v->personalId != kFreeVehiclePersonalId;
    }
    now = allowed && Near(v->GetTransform().Position(), here, r);
  }
  if (now != present_) Set(now);
}

void ServicePlace::OnDisable() {
  // Update no longer runs once disabled, so the departure is reported here.
  if (present_) Set(false);
}

void ServicePlace::Set(bool present) {
  // Stored before the call, so the callback already reads the new value from Present(). An
  // exception from it is logged and the state stands.
  present_ = present;
  if (!onPresence) return;
  try {
    onPresence(present);
  } catch (const std::exception& e) {
    eng::Log::Exception(e);
  }
}

}  // namespace game
