#pragma once
// A motorcycle's engine: RPM follows the rear wheel through the gear (all gears are forward
// gears), the throttle pushes the bike at the rear wheel's contact through the gear's torque
// curve, letting go brakes it, and pulling the clutch lets the engine rev freely, with a rev
// cut that holds the throttle shut from MaxRPM until it has fallen by limitRPMDrop. The
// wheelie button lifts the front (the torque, and the revs flaring) and the throttle holds it
// up; revving against the clutch heats the engine (20..90 degrees).
//
// The throttle is on or off, so a wheelie held by a constant torque would always go over
// backwards: the holding torque fades out over the last kWheelieHoldFade degrees below
// wheelieTop and turns nose-down above it (the rider easing off), so a held wheelie settles
// there even on a bike whose push alone lifts the front. Over the top it goes only when
// something else throws it (a kerb, a ramp, a crash).
#include "engine/core/Object.h"
#include "game/Vehicles/Engine/Engine.h"

namespace game {

class Motorcycle;

class MotorcycleEngine : public Engine {
 public:
  eng::Ref<Motorcycle> controller;
  // Scales the wheelie's holding torque (the larger, the gentler).
  float rpmMultiplier = 0.5f;
  // The RPM the rear wheel imposes.
  float realRpm = 0;
  bool willRev = true;
  bool down = false;  // the rev cut holds the throttle shut
  // The pitch (degrees) by which the wheelie's holding torque has faded out.
  float wheelieTop = 45;
  static constexpr float kWheelieHoldFade = 15.0f;
  // Per kg, against each rad/s of pitching while the wheelie is held.
  static constexpr float kWheelieDamping = 2.0f;
  // The share of the holding torque at a pitch (-1 .. 1; negative: nose down).
  float WheelieHoldShare(float pitch) const;

  void EngineRunningLoop() override;
  void OnEngineTurnOff() override {}
  void OnEnable() override;

  // The RPM the rear wheel's spin gives in `gear` (idle .. idle + MaxRPM).
  float WheelRpm(int gear) const;

 protected:
  bool ThrottleHeld() const override;

 private:
  // The push of the rear wheel while it touches the ground (owner, engine on).
  void Drive(float dt);
};

}  // namespace game
