// The car's driving controls: the steering's pace and its fall with speed, the automatic
// gearbox's rules, and letting go in the middle of a gear change.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

TEST(CarSteering, TurnsAtTwoUnitsASecondAndLessAtSpeed) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, -300});
  CarDrivingControls& d = track.Driver(car);
  track.StepSeconds(1);
  d.steeringInput = -1;
  track.StepSeconds(1);
  EXPECT_NEAR(car.input.Steering, -1, 1e-4);
  // From full left to full right takes one second.
  d.steeringInput = 1;
  track.StepSeconds(0.5f);
  EXPECT_NEAR(car.input.Steering, 0, 0.05f);
  track.StepSeconds(0.5f);
  EXPECT_NEAR(car.input.Steering, 1, 0.05f);
  // At the speed where the curve gives a half, full deflection steers half way.
  d.steeringCurve = eng::Curve::Constant(0.5f);
  track.StepSeconds(1);
  EXPECT_NEAR(car.input.Steering, 0.5f, 1e-4);
  // The wheels: 30 degrees outside, 45 inside at full lock (to the right here).
  d.steeringCurve = eng::Curve::Constant(1);
  track.StepSeconds(1);
  EXPECT_NEAR(car.wheelConfig.RightFront->SteerAngle(), 45, 0.5f);
  EXPECT_NEAR(car.wheelConfig.LeftFront->SteerAngle(), 30, 0.5f);
  // The default curve keeps a third of the lock at motorway speed.
  const eng::Curve c = CarDrivingControls::DefaultSteeringCurve();
  EXPECT_EQ(c.Evaluate(0), 1);
  EXPECT_LT(c.Evaluate(120), 0.45f);
  EXPECT_GT(c.Evaluate(120), 0.25f);
}

TEST(CarGearbox, AnUpshiftHoldsOffTheDownshiftAndTheTopGearIsTheLast) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, -2000});
  CarDrivingControls& d = track.Driver(car);
  auto& e = *car.engine.Get();
  const int forward = static_cast<int>(e.gears.size()) - 1;
  track.StepSeconds(1.5f);
  d.throttlePedal = 1;
  ASSERT_TRUE(track.StepUntil([&] { return e.currentGear == 1; }, 10));
  // Right after the change up, the revs are low, but it does not change down for 2 s.
  EXPECT_NEAR(d.gearChangeDelay, kUpshiftHold, 0.1f);
  d.throttlePedal = 0;
  track.StepSeconds(1.5f);
  EXPECT_EQ(e.currentGear, 1);
  d.throttlePedal = 1;
  // Up to the top gear, never into reverse.
  ASSERT_TRUE(track.StepUntil([&] { return e.currentGear == forward - 1; }, 60));
  track.StepSeconds(10);
  EXPECT_EQ(e.currentGear, forward - 1);
  // Slowing down it comes back down, not below first.
  d.throttlePedal = 0;
  d.brakePedal = 1;
  ASSERT_TRUE(track.StepUntil([&] { return ForwardSpeed(car) < 0.5f; }, 30));
  EXPECT_EQ(e.currentGear, 0);
}

TEST(CarGearbox, LettingGoMidChangeCompletesItAndTheNextChangeIsTaken) {
  CarTrack track;
  Car& car = track.SpawnCar("Jequitiba", {0, 0, -300});
  CarDrivingControls& d = track.Driver(car);
  auto& e = *car.engine.Get();
  track.StepSeconds(1.5f);
  d.transmission = TransmissionMode::Manual;
  d.GearUp();
  ASSERT_TRUE(d.ShiftRunning());
  EXPECT_EQ(e.currentGear, -1);  // neutral while it changes
  d.Release();
  EXPECT_EQ(e.currentGear, 1);
  EXPECT_FALSE(d.ShiftRunning());
  // Taken back, the controls accept a manual change again.
  d.Drive(&car);
  d.transmission = TransmissionMode::Manual;
  track.Step();
  d.GearUp();
  EXPECT_TRUE(d.ShiftRunning());
  track.StepSeconds(0.5f);
  EXPECT_EQ(e.currentGear, 2);
  // Letting go with no change running leaves the gear as it is.
  d.Release();
  EXPECT_EQ(e.currentGear, 2);
}

}  // namespace
}  // namespace game::test
