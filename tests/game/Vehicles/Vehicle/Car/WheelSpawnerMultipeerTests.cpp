// A friend at the wheel of someone's car changes its wheels for everyone and stores nothing;
// the others draw the wheels from the compact bytes, their spin kept within a turn.
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkObject.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

class WheelsTest : public VehicleRoom {};

TEST_F(WheelsTest, AFriendDrivingStoresNothing) {
  StartRoom(2);
  // Client 1's own garage car, placed with its garage number.
  const std::uint64_t id = SpawnCar("Sabia", Client(1).Id(), {0, 0, 0});
  On(Host(), [&] {
    CarOn(Host(), id)->SetPositionAndRotationFor(Client(1).Id(), {0, 0.1f, 0}, {}, 0);
  });
  Settle();
  On(Client(1), [&] { CarOn(Client(1), id)->wheelSpawner->Suspension = 0.3f; });
  Settle();
  EXPECT_FLOAT_EQ(Client(1).Settings().GetFloat("Sabia00FreeModeSuspension"), 0.3f);
  // Client 2 takes the wheel.
  On(Host(), [&] { Host().net->GetSpawnedObject(id)->ChangeOwnership(Client(2).Id()); });
  Settle();
  On(Client(2), [&] { CarOn(Client(2), id)->wheelSpawner->Suspension = 0.7f; });
  Settle();
  for (Peer* p : {&Host(), &Client(1), &Client(2)}) EXPECT_FLOAT_EQ(CarOn(*p, id)->wheelSpawner->Suspension.Value(), 0.7f);
  EXPECT_FLOAT_EQ(Client(1).Settings().GetFloat("Sabia00FreeModeSuspension"), 0.3f);
  EXPECT_FALSE(Client(2).Settings().HasKey("Suspension"));
  EXPECT_FALSE(Client(2).Settings().HasKey("Sabia00FreeModeSuspension"));
}

TEST_F(WheelsTest, TheOthersRollTheWheelsWithinATurn) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("GuaraGT", Client(1).Id(), {0, 0, -300});
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  d.throttlePedal = 1;
  const WheelSpawner& seen = *CarOn(Host(), id)->wheelSpawner.Get();
  float lowest = 360, highest = 0;
  for (int i = 0; i < 60 * 10; ++i) {
    Step();
    lowest = std::min(lowest, seen.wheel);
    highest = std::max(highest, seen.wheel);
  }
  EXPECT_GE(lowest, 0.0f);
  EXPECT_LT(highest, 360.0f);
  EXPECT_GT(highest - lowest, 300.0f);  // it went round
}

}  // namespace
}  // namespace game::test
