/*
 * Turns a car's gear, throttle and road speed into wheel torque, once per step of the base class's
 * running loop. A step derives RPM from speed, then takes one path: a pressed clutch removes the
 * torque, an open throttle drives two wheels, and a released throttle applies drag plus lift-off
 * torque at speed. Past the base call, only the owner acts, and only in a valid gear.
 */
#include "game/Vehicles/Engine/CarEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/Vehicle/Car/Car.h"

namespace game {

void CarEngine::OnEnable() {
  Engine::OnEnable();
  car = GetComponentInParent<Car>();
}

void CarEngine::OnEngineTurnOff() {
  // The running loop has been stopped by now, so no later step would replace the torque it last
  // set.
  if (Car* c = car.Get())
    for (eng::WheelCollider* w : c->wheelConfig.Colliders())
      if (w) w->SetMotorTorque(0);
}

float CarEngine::LiftOffTorque(float g, float throttle, float bodySpeed) const {
  // The negated comparison also returns 0 for a NaN speed, and the gear checks protect the index
  // below.
  if (!(bodySpeed > kLiftOffSpeed) || rpm == 0 || MaxRPM <= 0 || currentGear < 0 ||
      currentGear >= static_cast<int>(gears.size()))
    return 0;
  const float h = g * (1 - throttle) * -0.5f;
  // With g = 100, throttle 0, ratio 3 and rpm a tenth of MaxRPM, h is -50 and the result is -15, a
  // torque against the drive.
  return h * gears[static_cast<std::size_t>(currentGear)].ratio * (rpm / MaxRPM);
}

void CarEngine::EngineRunningLoop() {
  Engine::EngineRunningLoop();
  if (!IsOwner() || currentGear == -1) return;
  Car* c = car.Get();
  if (!c || currentGear < 0 || currentGear >= static_cast<int>(gears.size())) return;
  eng::Rigidbody* b = c->body.Get();
  if (!b) return;
  const auto wheels = c->wheelConfig.Colliders();
  const auto setAll = [&](float torque) {
    for (eng::WheelCollider* w : wheels)
      if (w) w->SetMotorTorque(torque);
  };
  const VehicleInputSystem& in = c->input;
  if (in.Clutch != 0) {
    setAll(0);
    return;
  }
  const Gear& gear = gears[static_cast<std::size_t>(currentGear)];
  const eng::Vec3 forward = c->GetTransform().Forward();
  const eng::Vec3 velocity = b->Velocity();
  const float v = std::fabs(eng::Vec3::Dot(velocity, forward));
  // At 10 m/s with ratio 2 and PinhaoCoroa 3: 10 / 1.7592919 × 2 × 3 × 60 is about 2046 RPM. At
  // rest the clamp holds standbyrpm.
  EngineRPM = std::clamp(PinhaoCoroa * (v / kReferenceWheelCircumference * std::fabs(gear.ratio)) * 60, standbyrpm,
                         2 * MaxRPM);
  const float g = gear.torque.Evaluate(RPM()) * Torque * TorqueMultiplier;
  const float bodySpeed = velocity.Magnitude();
  eng::WheelCollider* driven[2] = {RearTraction ? c->wheelConfig.LeftRear.Get() : c->wheelConfig.LeftFront.Get(),
                                   RearTraction ? c->wheelConfig.RightRear.Get() : c->wheelConfig.RightFront.Get()};
  if (in.Throttle > 0) {
    const float torque = g * in.Throttle + LiftOffTorque(g, in.Throttle, bodySpeed);
    for (eng::WheelCollider* w : driven)
      if (w) w->SetMotorTorque(torque);
    return;
  }
  setAll(0);
  // Released at speed: the lift-off holds back the driven wheels.
  if (const float lift = LiftOffTorque(g, 0, bodySpeed); lift != 0)
    for (eng::WheelCollider* w : driven)
      if (w) w->SetMotorTorque(lift);
  // The engine's drag: up to |ratio| m/s per second while rolling forwards, never more than
  // the speed itself.
  const float f = eng::Vec3::Dot(forward, velocity);
  if (f > kRestingSpeed) {
    // At 10 m/s with |ratio| 3 and a 0.02 s step the car loses 0.06 m/s.
    const float change = std::min(f, std::fabs(gear.ratio)) * GetRuntime().Time().FixedDeltaTime();
    b->AddForce(-forward * change, eng::ForceMode::VelocityChange);
  }
}

}  // namespace game
