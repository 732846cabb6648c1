// A car's engine on the track: revs from the road speed and gear, fuel use by mode and
// torque, the lift-off when the throttle is let go at speed, the empty tank, the sound's
// cross-fade, and the generated sound loops themselves.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Engine/EngineSounds.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

CarEngine& EngineOf(Car& c) { return *dynamic_cast<CarEngine*>(c.engine.Get()); }

TEST(CarEngine, RevsFollowTheRoadSpeedThroughTheGear) {
  CarTrack track;
  Car& car = track.SpawnCar("Jequitiba", {0, 0, -300});
  CarDrivingControls& d = track.Driver(car);
  CarEngine& e = EngineOf(car);
  track.StepSeconds(1.5f);
  // At rest in first gear with the throttle open the engine holds its idle.
  d.transmission = TransmissionMode::Manual;
  d.throttlePedal = 1;
  track.Step(2);
  EXPECT_NEAR(e.RPM(), e.standbyrpm, 1);
  track.StepSeconds(2.5f);
  const float v = std::fabs(eng::Vec3::Dot(car.body->Velocity(), car.GetTransform().Forward()));
  const float expected = e.PinhaoCoroa * v / kReferenceWheelCircumference * e.gears[0].ratio * 60;
  EXPECT_NEAR(e.RPM(), std::clamp(expected, e.standbyrpm, e.MaxRPM), 150);
  // Held in first, it bounces on the limit: the torque is cut just past MaxRPM.
  track.StepSeconds(4);
  EXPECT_LE(e.RPM(), e.MaxRPM * 1.04f);
  EXPECT_GT(e.RPM(), e.MaxRPM - 600);
  EXPECT_NEAR(e.gears[0].torque.Evaluate(e.MaxRPM + 300), 0, 1e-3);
  // Engine temperature is a motorcycle's: a car's never changes.
  EXPECT_EQ(e.EngineTemperature.Value(), 20.0f);
}

TEST(CarEngine, BurnsFuelOnlyInRoleplayAndInProportionToTheTorqueMultiplier) {
  const auto burnt = [](GameMode mode, float torqueMultiplier) {
    CarTrack track({.mode = mode});
    Car& car = track.SpawnCar("Sabia", {0, 0, -300});
    CarDrivingControls& d = track.Driver(car);
    EngineOf(car).TorqueMultiplier = torqueMultiplier;
    track.StepSeconds(1.5f);
    d.transmission = TransmissionMode::Manual;
    d.throttlePedal = 1;
    track.StepSeconds(1);
    const float before = car.NV_FuelAmount.Value();
    // Held at the limit in first: the same revs, whatever the torque.
    track.StepSeconds(5);
    return before - car.NV_FuelAmount.Value();
  };
  EXPECT_EQ(burnt(GameMode::FreeMode, 1), 0.0f);
  const float one = burnt(GameMode::RoleplayMode, 1);
  const float two = burnt(GameMode::RoleplayMode, 2);
  EXPECT_GT(one, 0.0f);
  EXPECT_NEAR(two / one, 2.0f, 0.1f);
}

TEST(CarEngine, LetGoAtSpeedTheLiftOffHoldsTheCarBack) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, -300});
  CarEngine& e = EngineOf(car);
  ASSERT_GT(e.rpm, 0);
  e.currentGear = 2;
  const float g = 400;
  // Above 14.4 m/s with the throttle released: half the gear's torque back through the ratio.
  EXPECT_NEAR(e.LiftOffTorque(g, 0, 20), -0.5f * g * e.gears[2].ratio * e.rpm / e.MaxRPM, 1e-3);
  EXPECT_EQ(e.LiftOffTorque(g, 0, 14.4f), 0);  // not at or below 14.4 m/s
  EXPECT_EQ(e.LiftOffTorque(g, 1, 30), 0);     // not with the throttle open
  e.rpm = 0;
  EXPECT_EQ(e.LiftOffTorque(g, 0, 30), 0);     // nor for a model without the factor
  // On the road: released at speed, the driven wheels are held back and the car slows.
  e.rpm = 900;
  CarDrivingControls& d = track.Driver(car);
  track.StepSeconds(1.5f);
  d.throttlePedal = 1;
  track.StepUntil([&] { return ForwardSpeed(car) > 20; }, 30);
  d.throttlePedal = 0;
  const float v0 = ForwardSpeed(car);
  track.StepSeconds(0.5f);
  EXPECT_LT(car.wheelConfig.LeftFront->MotorTorque(), 0);
  EXPECT_LT(ForwardSpeed(car), v0 - 0.3f);
}

TEST(CarEngine, AnEmptyTankWillNotStartAndTheEngineOffCutsTheDrive) {
  CarTrack track;
  Car& car = track.SpawnCar("Sabia", {0, 0, -300});
  CarEngine& e = EngineOf(car);
  CarDrivingControls& d = track.Driver(car);
  track.StepSeconds(1.5f);
  d.throttlePedal = 1;
  track.StepSeconds(1);
  EXPECT_GT(car.wheelConfig.LeftFront->MotorTorque(), 0);
  {
    eng::Runtime::Scope scope(track.Rt());
    e.ToggleEngine();
  }
  track.Step(2);
  EXPECT_FALSE(e.NV_EngineOn.Value());
  EXPECT_EQ(e.RPM(), 0);
  for (eng::WheelCollider* w : car.wheelConfig.Colliders()) EXPECT_EQ(w->MotorTorque(), 0);
  car.NV_FuelAmount = 0;
  {
    eng::Runtime::Scope scope(track.Rt());
    e.ToggleEngine();
  }
  track.StepSeconds(2);
  EXPECT_FALSE(e.NV_EngineOn.Value());
}

TEST(CarEngine, SoundFadesFromIdleToTheLoadLoopWithTheRevs) {
  CarTrack track;
  Car& car = track.SpawnCar("GuaraGT", {0, 0, -300});
  CarEngine& e = EngineOf(car);
  CarDrivingControls& d = track.Driver(car);
  track.StepSeconds(2);
  EXPECT_TRUE(e.engineSoundIdle->IsPlaying());
  EXPECT_NEAR(e.engineSoundIdle->Volume(), 1, 1e-3);
  EXPECT_EQ(e.engineSoundUp->Volume(), 0);
  d.throttlePedal = 1;
  track.StepSeconds(2.5f);
  EXPECT_TRUE(e.NV_Accelerating.Value());
  EXPECT_GT(e.RPM(), e.standbyrpm + 1000);
  EXPECT_EQ(e.engineSoundIdle->Volume(), 0);
  EXPECT_NEAR(e.engineSoundUp->Volume(), 1, 1e-3);
  EXPECT_NEAR(e.engineSoundUp->Pitch(), e.RPM() / (e.MaxRPM - e.standbyrpm), 0.05f);
  d.throttlePedal = 0;
  track.StepSeconds(0.5f);
  EXPECT_EQ(e.engineSoundUp->Volume(), 0);
  EXPECT_NEAR(e.engineSoundDown->Volume(), 1, 1e-3);
  // Switched off, everything fades away.
  {
    eng::Runtime::Scope scope(track.Rt());
    e.ToggleEngine();
  }
  track.StepSeconds(1);
  EXPECT_EQ(e.engineSoundIdle->Volume(), 0);
  EXPECT_EQ(e.engineSoundDown->Volume(), 0);
}

TEST(EngineSounds, LoopWithoutAClickAndSoundTheirRevs) {
  EngineSoundSettings s;
  s.cylinders = 4;
  const EngineSoundSet& set = EngineSoundsFor("teste", s, 900, 6500);
  for (const auto* clip : {set.idle.get(), set.up.get(), set.down.get(), set.limiter.get()}) {
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Frequency(), kEngineSoundRate);
    EXPECT_GT(clip->Length(), 0.4f);
    EXPECT_LT(clip->Length(), 1.5f);
    // The end runs into the start: no step bigger than the loop's own steps.
    float biggest = 0;
    for (int i = 1; i < clip->Samples(); ++i) biggest = std::max(biggest, std::fabs(clip->Sample(i, 0) - clip->Sample(i - 1, 0)));
    EXPECT_LE(std::fabs(clip->Sample(0, 0) - clip->Sample(clip->Samples() - 1, 0)), biggest * 1.01f + 1e-6f) << clip->Name();
  }
  // The idle loop holds a whole number of firing periods at idle: its strongest repeat is one
  // firing period long.
  const eng::AudioClip& idle = *set.idle;
  const float period = 1.0f / FiringFrequency(900, 4);
  const int lag = static_cast<int>(std::lround(period * kEngineSoundRate));
  const auto correlation = [&](int k) {
    double sum = 0;
    for (int i = 0; i + k < idle.Samples(); ++i) sum += idle.Sample(i, 0) * idle.Sample(i + k, 0);
    return sum;
  };
  EXPECT_GT(correlation(lag), correlation(lag / 2));
  const float rest = std::fmod(idle.Length(), period) / period;
  EXPECT_LT(std::min(rest, 1 - rest), 0.05f);
  // The same model sounds the same each time; another engine differently.
  EXPECT_EQ(&EngineSoundsFor("teste", s, 900, 6500), &set);
  EXPECT_NE(EngineSoundsFor("outro", s, 700, 5000).idle->Samples(), set.idle->Samples());
}

}  // namespace
}  // namespace game::test
