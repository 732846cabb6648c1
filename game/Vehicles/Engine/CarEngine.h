#pragma once
// A car's engine: RPM follows the road speed through the current gear, throttle becomes
// torque at the driven wheels through the gear's torque curve, and letting go of the
// throttle brakes the car (the engine's drag, and at speed the lift-off torque).
//
// Lift-off: the drive torque is written as throttle × g plus a lift-off term proportional to
// (1 - throttle) above 14.4 m/s; it acts with the throttle partly open and, with the throttle
// released, holds back the driven wheels with half the gear's torque times the gear ratio
// times the model's `rpm` share of MaxRPM.
#include "engine/core/Object.h"
#include "game/Vehicles/Engine/Engine.h"

namespace game {

class Car;

// Above this body speed the lift-off term acts (m/s).
inline constexpr float kLiftOffSpeed = 14.4f;

class CarEngine : public Engine {
 public:
  eng::Ref<Car> car;
  bool RearTraction = true;
  // The model's lift-off factor (0: none).
  float rpm = 0;

  void EngineRunningLoop() override;
  void OnEngineTurnOff() override;
  void OnEnable() override;

  // The lift-off torque at each driven wheel for a throttle opening (0 below kLiftOffSpeed
  // or with no `rpm` factor).
  float LiftOffTorque(float g, float throttle, float bodySpeed) const;
};

}  // namespace game
