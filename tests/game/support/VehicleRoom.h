#pragma once
// A room whose peers drive the catalogue's cars: every peer gets a physics world with a flat
// triangle-mesh floor and the vehicle templates. Cars are spawned on the host for an owner
// and driven through CarDrivingControls on the owner's peer, as a driver would.
#include <cstdint>
#include <string>

#include "tests/game/support/RoomFixture.h"

namespace game {
class Car;
class CarDrivingControls;
}  // namespace game

namespace game::test {

class VehicleRoom : public RoomTest {
 protected:
  explicit VehicleRoom(eng::MemoryNetworkConfig config = {});

  // A catalogue car spawned on the host for `owner` (its proprietor too), placed on the
  // owner's device as the spawn manager places it, with a full tank.
  std::uint64_t SpawnCar(const std::string& catalogueName, eng::ClientId owner, eng::Vec3 position = {},
                         float yaw = 0);
  Car* CarOn(Peer& p, std::uint64_t id) const { return p.Find<Car>(id); }
  // Driving controls on peer `p` that drive its copy of the car.
  CarDrivingControls& DriverOn(Peer& p, std::uint64_t car);
};

// Builds the floor (a 1 km square) into a runtime.
void BuildVehicleFloor(eng::Runtime& rt, float size = 1000);

}  // namespace game::test
