#pragma once
// What the human states need from a seat, its entry sides and its vehicle besides what
// boarding needs (Seat, EnterSide and Vehicle): releasing and cooling down the seat, finding
// a way out, the rig targets, and the vehicle's speed, input and body. The seat, side and
// vehicle implement these next to their own interfaces; a seat, side or vehicle that does
// not is left alone (with a log line) by the states.
#include <cstdint>

#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Seats/CharacterIKTargets.h"
#include "game/Vehicles/Vehicle/VehicleInputSystem.h"

namespace game {

class Seat;
class EnterSide;
class Vehicle;

class SeatLink {
 public:
  virtual ~SeatLink() = default;
  virtual void SetCooldownServerRpc(bool value) = 0;
  virtual void ExitSeatServerRpc() = 0;
  // The first side whose exit space is clear, or none.
  virtual EnterSide* GetAvailableSide() = 0;
  virtual const CharacterIKTargets& CharacterIKTarget() const = 0;
};

class EnterSideLink {
 public:
  virtual ~EnterSideLink() = default;
  // Asks the server to let the character (network object id) out through this side.
  virtual void ExitSeatServerRpc(std::uint64_t entity) = 0;
};

class VehicleLink {
 public:
  virtual ~VehicleLink() = default;
  // The replicated signed forward speed (VehicleInfo.velocity), m/s.
  virtual float Speed() const = 0;
  virtual VehicleInputSystem& Input() = 0;
  virtual eng::Rigidbody* Body() const = 0;
};

SeatLink* LinkOf(Seat* seat);
EnterSideLink* LinkOf(EnterSide* side);
VehicleLink* LinkOf(Vehicle* vehicle);

}  // namespace game
