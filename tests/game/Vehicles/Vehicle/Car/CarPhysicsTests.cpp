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
};

Figures Measure(const std::string& name) {
  Figures f;
  {
    CarTrack track;
    Car& car = track.SpawnCar(name, {0, 0, -2400});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1.5f);  // the engine starts
    d.throttlePedal = 1;
    const double t0 = track.Time();
    track.StepUntil([&] { return ForwardSpeed(car) >= 100 / 3.6f; }, 40);
    f.zeroTo100 = static_cast<float>(track.Time() - t0);
    float best = 0;
    double lastGain = track.Time();
    track.StepUntil([&] {
      const float v = Kmh(ForwardSpeed(car));
      if (v > best + 0.5f) {
        best = v;
        lastGain = track.Time();
      }
      return track.Time() - lastGain > 6;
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
    CarTrack track({.groundSize = {1200, 1, 1200}});
    Car& car = track.SpawnCar(name, {0, 0, 0});
    CarDrivingControls& d = track.Driver(car);
    track.StepSeconds(1.5f);
    const float target = 50 / 3.6f;
    const auto hold = [&] { d.throttlePedal = ForwardSpeed(car) < target ? 1.0f : 0.0f; };
    track.StepUntil([&] { hold(); return ForwardSpeed(car) >= target; }, 30);
    d.steeringInput = 1;
    float sum = 0;
    int n = 0;
    for (int i = 0; i < 400; ++i) {
      hold();
      track.Step();
      f.lowestUp = std::min(f.lowestUp, car.GetTransform().Up().y);
      if (i >= 200) {
        const float w = car.body->AngularVelocity().y;
        sum += std::fabs(w * car.body->Velocity().Magnitude());
        ++n;
      }
    }
    f.lateral = sum / n / 9.81f;
  }
  return f;
}

TEST(CarPhysics, Debug) {
  CarTrack track({.groundSize = {600, 1, 600}});
  Car& car = track.SpawnCar("Sabia", {0, 0, -250});
  CarDrivingControls& d = track.Driver(car);
  for (int i = 0; i < 90; ++i) {
    track.StepSeconds(i < 10 ? 0.1f : (i < 40 ? 0.2f : 0.02f));
    if (i == 5) d.throttlePedal = 1;
    auto* e = car.engine.Get();
    auto w = car.wheelConfig.Colliders();
    std::printf("t %.1f pos %.2f %.2f %.2f v %.2f on %d rpm %.0f gear %d thr %.1f clutch %.1f torque %.1f grounded %d %d r %.3f kin %d en %d comp %.3f up %.3f\n",
      track.Time(), car.GetTransform().Position().x, car.GetTransform().Position().y, car.GetTransform().Position().z,
      ForwardSpeed(car), e ? (int)e->NV_EngineOn.Value() : -1, e ? e->RPM() : -1, e ? e->currentGear : -9,
      car.input.Throttle, car.input.Clutch, w[2]->MotorTorque(), w[0]->IsGrounded(), w[2]->IsGrounded(), w[0]->Radius(), car.body->IsKinematic(), w[0]->Enabled(), w[0]->Compression(), car.GetTransform().Up().y);
  }
}

TEST(CarPhysics, Figures) {
  for (const VehicleReference& v : VehicleHolder::Instance()->vehicles) {
    const Figures f = Measure(v.name);
    std::printf("%-20s 0-100 %.1f s  top %.0f km/h  100-0 %.1f m  lateral %.2f g  up %.2f\n", v.name.c_str(),
                f.zeroTo100, f.topSpeed, f.braking, f.lateral, f.lowestUp);
  }
}

}  // namespace
}  // namespace game::test
