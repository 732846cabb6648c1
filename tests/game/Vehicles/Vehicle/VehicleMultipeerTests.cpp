// Cars in a room of several peers: the owner drives, everyone else follows (pose, wheel spin
// and steering), ownership moves mid-drive, the tank runs dry, the gearbox shifts and
// reverses, and the server keeps what owners write inside its rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

float Speed(const Car& c) { return eng::Vec3::Dot(c.body->Velocity(), c.GetTransform().Forward()); }

class VehiclesTest : public VehicleRoom {};

TEST_F(VehiclesTest, EveryPeerFollowsTheOwnersCar) {
  StartRoom(2);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -300});
  Car* mine = CarOn(Client(1), id);
  ASSERT_NE(mine, nullptr);
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  d.throttlePedal = 1;
  StepSeconds(5);
  d.steeringInput = 1;
  // Where the owner's car was in the last frames, and how the copies move meanwhile.
  std::vector<eng::Vec3> path;
  std::map<Peer*, eng::Vec3> last;
  std::map<Peer*, float> worstStep;
  const float frameTravel = std::fabs(Speed(*mine)) * frameSeconds_;
  for (int f = 0; f < 50; ++f) {
    Step();
    path.push_back(mine->GetTransform().Position());
    for (Peer* p : {&Host(), &Client(2)}) {
      const eng::Vec3 now = CarOn(*p, id)->GetTransform().Position();
      if (f > 0) worstStep[p] = std::max(worstStep[p], eng::Vec3::Distance(now, last[p]));
      last[p] = now;
    }
  }
  for (Peer* p : {&Host(), &Client(2)}) {
    SCOPED_TRACE(p->rt->Name());
    Car* copy = CarOn(*p, id);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->body->IsKinematic());  // only the owner simulates
    const float speed = std::fabs(Speed(*mine));
    ASSERT_GT(speed, 10);
    // On the owner's path, no more than a tick of sending and a tick of glide behind it.
    const int behind = static_cast<int>(std::ceil(2.0f / 30 / frameSeconds_)) + 2;
    float nearest = 1e9f;
    for (std::size_t k = path.size() - static_cast<std::size_t>(behind); k < path.size(); ++k)
      nearest = std::min(nearest, eng::Vec3::Distance(copy->GetTransform().Position(), path[k]));
    EXPECT_LT(nearest, 0.25f);
    // Smoothly: no frame jumps more than twice the owner's own travel in a frame.
    EXPECT_LT(worstStep[p], 2 * frameTravel + 0.02f);
    EXPECT_LT(eng::Quat::Angle(copy->GetTransform().Rotation(), mine->GetTransform().Rotation()), 6.0f);
    EXPECT_NEAR(copy->info.Value().velocity, mine->info.Value().velocity, 1.0f);
    // Wheels: the steering byte turns the front wheels, the speed rolls them.
    const WheelSpawner* wheels = copy->wheelSpawner.Get();
    ASSERT_NE(wheels, nullptr);
    EXPECT_GT(wheels->steering.Value(), 160);
    const eng::Transform* front = copy->wheelConfig.wheels[3].Get();
    ASSERT_NE(front, nullptr);
    const eng::Vec3 facing = copy->GetTransform().InverseTransformDirection(front->Rotation() * eng::Vec3::Right());
    EXPECT_GT(std::atan2(-facing.z, facing.x) * 57.3f, 10.0f);  // turned to the right
    const float before = wheels->wheel;
    Step(3);
    EXPECT_NE(wheels->wheel, before);
    EXPECT_GE(wheels->wheel, 0.0f);
    EXPECT_LT(wheels->wheel, 360.0f);
  }
}

TEST_F(VehiclesTest, HandingOwnershipOverMidDriveKeepsTheCarMoving) {
  StartRoom(2);
  const std::uint64_t id = SpawnCar("Sabia", Client(1).Id(), {0, 0, -300});
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  d.throttlePedal = 1;
  StepSeconds(6);
  d.throttlePedal = 0;
  const float before = Speed(*CarOn(Client(1), id));
  ASSERT_GT(before, 12);
  On(Host(), [&] { Host().net->GetSpawnedObject(id)->ChangeOwnership(Client(2).Id()); });
  Step(6);
  Car* newOwner = CarOn(Client(2), id);
  Car* oldOwner = CarOn(Client(1), id);
  EXPECT_TRUE(newOwner->IsOwner());
  EXPECT_FALSE(newOwner->body->IsKinematic());
  EXPECT_TRUE(oldOwner->body->IsKinematic());
  // It rolls on at about the speed it had, and everyone follows the new owner.
  StepSeconds(0.5f);
  const float after = Speed(*newOwner);
  EXPECT_GT(after, 0.75f * before);
  EXPECT_LT(after, before + 0.5f);
  EXPECT_LT(eng::Vec3::Distance(oldOwner->GetTransform().Position(), newOwner->GetTransform().Position()), 2.0f);
  EXPECT_NEAR(CarOn(Host(), id)->info.Value().velocity, after, 1.5f);
}

class RoleplayVehiclesTest : public VehicleRoom {
 protected:
  RoleplayVehiclesTest() { mode_ = GameMode::RoleplayMode; }
};

TEST_F(RoleplayVehiclesTest, ATankRunningDryStopsTheEngineAndTheCarCoasts) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("Sabia", Client(1).Id(), {0, 0, -300});
  Car* car = CarOn(Client(1), id);
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  d.throttlePedal = 1;
  StepSeconds(6);
  On(Client(1), [&] { car->NV_FuelAmount = 0.00002f; });
  ASSERT_TRUE(StepUntil([&] { return !car->engine->NV_EngineOn.Value(); }, 300));
  EXPECT_EQ(car->NV_FuelAmount.Value(), 0.0f);
  const float atCut = Speed(*car);
  ASSERT_GT(atCut, 10);
  StepSeconds(2);
  // No drive and no engine braking: it rolls on, slowing only by the road and the air.
  for (eng::WheelCollider* w : car->wheelConfig.Colliders()) EXPECT_EQ(w->MotorTorque(), 0);
  EXPECT_GT(Speed(*car), atCut - 3.0f);
  EXPECT_LT(Speed(*car), atCut);
  // Everyone hears it stop; it will not start again on an empty tank.
  EXPECT_FALSE(CarOn(Host(), id)->engine->NV_EngineOn.Value());
  On(Client(1), [&] { car->engine->SetEngineState(true); });
  StepSeconds(2);
  EXPECT_FALSE(car->engine->NV_EngineOn.Value());
}

TEST_F(VehiclesTest, TheGearboxShiftsByItselfOrOnRequestAndEveryoneHearsIt) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -300});
  Car* car = CarOn(Client(1), id);
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  // Automatic: up through the gears as the speed grows; the others hear the revs fall at
  // each change.
  d.throttlePedal = 1;
  int highest = 0;
  float peakHeard = 0, lowestHeardAfter = 1e9f;
  for (int i = 0; i < 60 * 16; ++i) {
    Step();
    const int g = car->engine->currentGear;
    const float heard = CarOn(Host(), id)->engine->RPM();
    if (g > highest) highest = g;
    if (highest == 0) peakHeard = std::max(peakHeard, heard);
    if (highest == 1) lowestHeardAfter = std::min(lowestHeardAfter, heard);
  }
  EXPECT_GE(highest, 3);
  EXPECT_LE(highest, static_cast<int>(car->engine->gears.size()) - 2);
  EXPECT_GT(peakHeard, car->engine->MaxRPM - 1100);
  EXPECT_LT(lowestHeardAfter, peakHeard - 1000);
  // Manual: only when asked, and never down into a gear that would over-rev.
  d.transmission = TransmissionMode::Manual;
  d.throttlePedal = 0;
  const int held = car->engine->currentGear;
  StepSeconds(2);
  EXPECT_EQ(car->engine->currentGear, held);
  On(Client(1), [&] { d.GearUp(); });
  StepSeconds(0.5f);
  EXPECT_EQ(car->engine->currentGear, held + 1);
  // Down from the top gear at speed: refused while the revs would pass 80 % of the limit.
  On(Client(1), [&] {
    car->engine->currentGear = 1;
    car->engine->EngineRPM = 0.85f * car->engine->MaxRPM;
    d.GearDown();
  });
  EXPECT_FALSE(d.ShiftRunning());
  On(Client(1), [&] {
    car->engine->EngineRPM = 0.8f * car->engine->MaxRPM;
    d.GearDown();
  });
  EXPECT_TRUE(d.ShiftRunning());
  StepSeconds(0.5f);
  EXPECT_EQ(car->engine->currentGear, 0);
}

TEST_F(VehiclesTest, HoldingTheBrakeAtRestReversesAndTheReverseLightsShow) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("Mandacaru", Client(1).Id(), {0, 0, 0});
  Car* car = CarOn(Client(1), id);
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  const int reverse = car->engine->ReverseGear();
  d.brakePedal = 1;
  StepSeconds(0.1f);
  EXPECT_NE(car->engine->currentGear, reverse);  // not before 0.2 s at rest
  StepSeconds(1.5f);
  EXPECT_EQ(car->engine->currentGear, reverse);
  EXPECT_TRUE(d.reversing);
  StepSeconds(2);
  // The brake pedal drives backwards; the others see it back away with its lights.
  EXPECT_LT(Speed(*car), -2.0f);
  Car* seen = CarOn(Host(), id);
  EXPECT_LT(seen->info.Value().velocity, -2.0f);
  EXPECT_TRUE(seen->vehicleEletricSystem->NV_LightModes.Value().Reversing);
  // The throttle pedal brakes it; released while rolling back, it stays in reverse.
  d.brakePedal = 0;
  StepSeconds(0.2f);
  EXPECT_EQ(car->engine->currentGear, reverse);
  d.throttlePedal = 1;
  ASSERT_TRUE(StepUntil([&] { return Speed(*car) > -0.05f; }, 600));
  d.throttlePedal = 0;
  StepSeconds(0.5f);
  EXPECT_EQ(car->engine->currentGear, 0);
  EXPECT_FALSE(d.reversing);
  StepSeconds(0.2f);
  EXPECT_FALSE(seen->vehicleEletricSystem->NV_LightModes.Value().Reversing);
}

class JitteryVehiclesTest : public VehicleRoom {
 protected:
  JitteryVehiclesTest() : VehicleRoom(eng::MemoryNetworkConfig{.latency = 0.04, .jitter = 0.03, .seed = 5}) {}
};

// 40 ms each way and up to 30 ms more at random: the others still see an even pace.
TEST_F(JitteryVehiclesTest, OnAnUnevenLinkTheCarKeepsAnEvenPace) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -300});
  Car* mine = CarOn(Client(1), id);
  CarDrivingControls& d = DriverOn(Client(1), id);
  StepSeconds(1.5f);
  d.throttlePedal = 1;
  StepSeconds(4);
  Car* copy = CarOn(Host(), id);
  eng::Vec3 last = copy->GetTransform().Position();
  std::vector<float> steps, frames;
  float behind = 0;
  for (int f = 0; f < 120; ++f) {
    Step();
    const eng::Vec3 now = copy->GetTransform().Position();
    steps.push_back(eng::Vec3::Distance(now, last));
    frames.push_back(Speed(*mine) * frameSeconds_);
    behind = std::max(behind, eng::Vec3::Distance(now, mine->GetTransform().Position()));
    last = now;
  }
  const float speed = Speed(*mine);
  ASSERT_GT(speed, 10);
  // Every frame moves it about as far as the car goes in a frame: no stops, no jumps.
  for (std::size_t f = 0; f < steps.size(); ++f) {
    EXPECT_GT(steps[f], 0.8f * frames[f]) << f;
    EXPECT_LT(steps[f], 1.2f * frames[f]) << f;
  }
  // Later than on a steady link, by the link's delay and a few ticks at most.
  EXPECT_LT(behind, speed * (0.07f + 4.0f / 30));
}

}  // namespace
}  // namespace game::test
