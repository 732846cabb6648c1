#pragma once
// What turns a rider's buttons into a motorcycle's input record and runs its gearbox (all
// forward gears): once per frame, at the end of the frame, the drive logic (throttle, clutch,
// wheelie, automatic shifting) and the steering (at most 2.5 units per second). The panel
// (DrivingMotorcycleCanvas) is one; a test or a bot uses it directly, setting the buttons.
//
// A gear change takes the engine's delayToChangeGear: the clutch opens, the throttle is
// shut, the RPM slides to what the new gear gives at the rear wheel's speed, then the gear
// is in. Letting go of the bike completes a change under way (else the throttle would stay
// shut and the clutch open for good).
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"

namespace game {

class Motorcycle;
class MotorcycleEngine;

inline constexpr float kMotorcycleSteeringRate = 2.5f;

class MotorcycleDrivingControls : public eng::Component {
 public:
  // ---- The rider's hands -------------------------------------------------------------------
  float throttleButton = 0, brakeButton = 0, handbrakeButton = 0, wheelieButton = 0, clutchButton = 0;
  bool wheelieKey = false;  // left shift: throttle and wheelie at once
  float joystickVertical = 0;
  float steeringInput = 0;  // -1 .. 1
  TransmissionMode transmission = TransmissionMode::Automatic;

  // ---- State -------------------------------------------------------------------------------
  eng::Ref<Motorcycle> controller;
  float gearChangeDelay = 0;
  eng::RoutineHandle changingGear;
  int targetGear = 0;

  void Ride(Motorcycle* bike);
  void Release();
  bool Riding() const { return controller.Valid(); }
  MotorcycleEngine* EngineOf() const;

  void GearUp();
  void GearDown();
  bool ShiftRunning() const { return !changingGear.Done(); }
  void StartShift(int gear);

  void OnDisable() override;

 private:
  eng::Routine ChangeGear(int gear);
  eng::Routine DriveLogic();
  eng::Routine Steering();
  eng::RoutineHandle drive_, steering_;
};

}  // namespace game
