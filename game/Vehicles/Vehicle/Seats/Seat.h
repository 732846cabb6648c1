#pragma once
// A seat as the characters see it. The seat (occupant record, locking, cooldown, boarding
// animation) implements it.
#include <cstdint>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/net/NetworkBehaviour.h"

namespace game {

class Vehicle;
class EnterSide;
class Door;

// The concrete kind of a seat, for the character's choice of control screen.
enum class SeatKind : std::uint8_t { Other, Car, Motorcycle, MotorcyclePassenger };

class Seat : public eng::NetworkBehaviour {
 public:
  virtual SeatKind Kind() const = 0;
  // The replicated lock: only the vehicle's proprietor may then sit here.
  virtual bool IsLocked() const = 0;
  virtual bool IsOccupied() const = 0;
  // A character seated here gives its client network ownership of the vehicle (drivers).
  virtual bool WillGrantOwnership() const = 0;
  virtual Vehicle* GetVehicle() const = 0;
  // The entry side nearest to `position` (3-D distance), or none.
  virtual EnterSide* GetClosestSide(eng::Vec3 position) = 0;
  // The door of a car seat, or none.
  virtual Door* GetDoor() const = 0;

  // Raised on every peer when a character is attached to the seat and when it is released
  // (the vehicle lets go of its controls when the driver's seat empties).
  eng::Event<> OnEnterSeat;
  eng::Event<> OnExitSeat;
};

}  // namespace game
