// The catalogue's cars on the test track: how they accelerate, brake, reach their top
// speed, corner and stand parked on a slope, against the ranges of their class.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

struct Figures {
  float zeroTo100 = 0;     // s
  float topSpeed = 0;      // km/h
  float braking = 0;       // m from 100 km/h
  float lateral = 0;       // g at the skidpad
  float lowestUp = 1;      // the car's up axis, lowest y seen while cornering
  float spin = 0;          // the driven wheels' most slip while launching
};

Figures Measure(const std::string& name) {
  Figures f;
  {
    CarTrack track({.groundSize = {200, 1, 9000}});
    Car& car = track.SpawnCar(name, {0, 0, -4400});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1.5f);  // the engine starts
    d.throttlePedal = 1;
    const double t0 = track.Time();
    track.StepUntil([&] {
      const float v = ForwardSpeed(car);
      for (eng::WheelCollider* w : car.wheelConfig.Colliders()) {
        const float tread = w->Rpm() / 60 * 2 * eng::kPi * w->Radius();
        f.spin = std::max(f.spin, (tread - v) / std::max(v, 3.0f));
      }
      return ForwardSpeed(car) >= 100 / 3.6f; }, 40);
    f.zeroTo100 = static_cast<float>(track.Time() - t0);
    float best = 0;
    double lastGain = track.Time();
    track.StepUntil([&] {
      const float v = Kmh(ForwardSpeed(car));
      if (v > best + 0.5f) {
        best = v;
        lastGain = track.Time();
      }
      return track.Time() - lastGain > 6 || car.GetTransform().Position().z > 4400;
    }, 120);
    f.topSpeed = best;
  }
  {
    CarTrack track;
    Car& car = track.SpawnCar(name, {0, 0, -2400});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1.5f);
    d.throttlePedal = 1;
    track.StepUntil([&] { return ForwardSpeed(car) >= 100 / 3.6f; }, 40);
    d.throttlePedal = 0;
    d.brakePedal = 1;
    const eng::Vec3 start = car.GetTransform().Position();
    track.StepUntil([&] { return ForwardSpeed(car) < 0.1f; }, 20);
    f.braking = eng::Vec3::Distance(start, car.GetTransform().Position());
  }
  {
    // Round a circle at full lock, the speed rising 1.5 km/h a second from 30 km/h: the
    // sideways acceleration grows until the tyres give up.
    CarTrack track({.groundSize = {1200, 1, 1200}});
    Car& car = track.SpawnCar(name, {0, 0, 0});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1.5f);
    float target = 30 / 3.6f;
    const auto hold = [&] { d.throttlePedal = ForwardSpeed(car) < target ? 1.0f : 0.0f; };
    track.StepUntil([&] { hold(); return ForwardSpeed(car) >= target; }, 30);
    d.steeringInput = 1;
    float smooth = 0;
    for (int i = 0; i < 50 * 40; ++i) {
      target += 1.5f / 3.6f * CarTrack::kFrame;
      hold();
      track.Step();
      f.lowestUp = std::min(f.lowestUp, car.GetTransform().Up().y);
      const float a = std::fabs(car.body->AngularVelocity().y * car.body->Velocity().Magnitude());
      smooth += (a - smooth) * 0.05f;
      if (i > 100) f.lateral = std::max(f.lateral, smooth / 9.81f);
    }
  }
  return f;
}

// What each class of car does on the track (the ranges of its class; the tyre solver may
// change within them).
struct ClassRange {
  const char* car;
  float zeroTo100Min, zeroTo100Max;  // s
  float topMin, topMax;              // km/h
  float brakingMin, brakingMax;      // m from 100 km/h to rest
  float lateralMin, lateralMax;      // g at the limit
};

constexpr ClassRange kClasses[] = {
    {"Sabia", 11.0f, 16.0f, 155, 185, 32, 42, 0.7f, 0.95f},       // small hatch, 1.0 litre
    {"Jequitiba", 9.0f, 12.5f, 175, 205, 32, 42, 0.75f, 1.0f},   // family saloon, 1.6
    {"Mandacaru", 10.5f, 14.5f, 160, 190, 36, 48, 0.55f, 0.85f},  // pickup, 2.4
    {"GuaraGT", 5.0f, 7.5f, 225, 275, 28, 37, 0.85f, 1.1f},       // sports coupé, 2.0 turbo
    {"Patrulha", 7.5f, 10.5f, 195, 225, 30, 40, 0.8f, 1.05f},     // police saloon, 2.0
};

TEST(CarPhysics, EachCarAcceleratesBrakesAndCornersLikeItsClass) {
  std::size_t cars = 0;
  for (const VehicleReference& v : VehicleHolder::Instance()->vehicles) cars += v.car != nullptr;
  ASSERT_EQ(cars, std::size(kClasses));  // every car has its class (the motorcycles have theirs)
  for (const ClassRange& c : kClasses) {
    SCOPED_TRACE(c.car);
    const Figures f = Measure(c.car);
    std::printf("%-10s 0-100 km/h %.1f s, top %.0f km/h, 100-0 km/h %.1f m, cornering %.2f g\n", c.car, f.zeroTo100,
                f.topSpeed, f.braking, f.lateral);
    EXPECT_GE(f.zeroTo100, c.zeroTo100Min);
    EXPECT_LE(f.zeroTo100, c.zeroTo100Max);
    EXPECT_GE(f.topSpeed, c.topMin);
    EXPECT_LE(f.topSpeed, c.topMax);
    EXPECT_GE(f.braking, c.brakingMin);
    EXPECT_LE(f.braking, c.brakingMax);
    EXPECT_GE(f.lateral, c.lateralMin);
    EXPECT_LE(f.lateral, c.lateralMax);
    EXPECT_GT(f.lowestUp, 0.97f);  // it leans, it does not roll over
    EXPECT_LT(f.spin, 1.0f);       // the driven wheels grip at the launch
  }
}

// A car left with the handbrake on a 12 % slope stays where it stands; let go, it rolls.
TEST(CarPhysics, ParkedOnASlopeStays) {
  for (const char* name : {"Sabia", "Mandacaru"}) {
    SCOPED_TRACE(name);
    CarTrack track({.groundSize = {200, 1, 200}, .slopeDegrees = std::atan(0.12f) * 57.29578f});
    Car& car = track.SpawnCar(name, {0, 0.5f, 0});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1);
    d.Release();  // the driver gets out at rest: the handbrake goes on
    ASSERT_EQ(car.input.HandBrake, 1);
    track.StepSeconds(2);
    const eng::Vec3 parked = car.GetTransform().Position();
    track.StepSeconds(10);
    EXPECT_LT(eng::Vec3::Distance(car.GetTransform().Position(), parked), 0.05f);
    car.input.HandBrake = 0;
    track.StepSeconds(4);
    EXPECT_LT(car.GetTransform().Position().z, parked.z - 1.0f);  // downhill is towards -z
  }
}

}  // namespace
}  // namespace game::test
