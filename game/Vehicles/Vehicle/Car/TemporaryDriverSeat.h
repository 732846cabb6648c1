#pragma once
// TEMPORARY, until the seats are built: puts the local player at the wheel of a car without
// the boarding walk, the seat's server calls or the climb-in. It lives on this device only,
// on a child object of the car at the driver's seat, and offers the character's states what
// a seat offers (so the states, the driving screen and the camera work as they will with the
// real seat): the character is held at the seat while the car moves, and getting out puts
// it beside the driver's door. Other players see the character sit and move with the car
// through its own replicated pose and state.
//
// The seats replace it: it is made only by TemporaryCarKeys.
#include "engine/core/Object.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanSeatLinks.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

class Car;
class EntityController;

class TemporaryDriverSeat final : public Seat, public SeatLink {
 public:
  // Seats `character` (owned by this device) in `car`'s driver's seat; none when it cannot.
  static TemporaryDriverSeat* SeatPlayer(Car& car, EntityController& character);

  eng::Ref<EntityController> occupant;

  SeatKind Kind() const override { return SeatKind::Car; }
  bool IsLocked() const override { return false; }
  bool IsOccupied() const override { return occupant.Valid(); }
  bool WillGrantOwnership() const override { return true; }
  Vehicle* GetVehicle() const override;
  EnterSide* GetClosestSide(eng::Vec3) override { return nullptr; }
  Door* GetDoor() const override { return nullptr; }

  void SetCooldownServerRpc(bool) override {}
  // Getting out: beside the driver's door, the seat gone.
  void ExitSeatServerRpc() override { Release(); }
  EnterSide* GetAvailableSide() override { return nullptr; }
  const CharacterIKTargets& CharacterIKTarget() const override { return targets_; }

  void Release();

  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Hold();
  eng::Vec3 exitPoint_;
  CharacterIKTargets targets_;
};

}  // namespace game
