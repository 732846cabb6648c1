#pragma once
// Small vehicles with real seats, sides and doors, for the tests of characters and boarding:
// the vehicle itself is a stand-in that stays where it is spawned (its body kinematic on
// every peer, whoever owns it) and whose owner's body moves at `bodyVelocity`.
//
//   "TestCar"         a car: box body over the bonnet (0, 0.6, 2.5), camera options (distance
//                     6), minimap icon "icon:car"; seats "Driver" (0.5, 0.3, 0; grants
//                     ownership; side at +1.5 x, ground level) and "Passenger" (-0.5, 0.3, 0;
//                     side at -1.5 x, mirrored), each a CarSeat with a Door.
//   "TestMotorcycle"  a motorcycle with a TestMotorcycleMachine: "Rider" (0, 0.4, 0) and
//                     "Pillion" (0, 0.4, -0.6), both sides at +0.8 x.
#include <cstdint>

#include "engine/core/Math.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace eng {
class Runtime;
}

namespace game {
class Seat;
}

namespace game::test {

class TestVehicle : public Vehicle {
 public:
  VehicleKind kind = VehicleKind::Car;
  eng::Vec3 bodyVelocity;  // what the body does on this peer (read on the owner)

  VehicleKind Kind() const override { return kind; }
  eng::Vec3 BodyVelocity() const override { return bodyVelocity; }
  // It never moves: no simulated body anywhere.
  void TogglePhysics() override {}
};

void RegisterTestVehicles(eng::Runtime& rt);

// Blocks (or frees) the space beside every side of `seat` that getting out needs.
void BlockSides(Seat& seat, bool blocked);

}  // namespace game::test
