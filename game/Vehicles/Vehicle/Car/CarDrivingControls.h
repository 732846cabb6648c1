#pragma once
// What turns a driver's pedals and steering into a car's input record, and runs the
// gearbox: the drive logic (reverse engagement, pedal to throttle, automatic shifting) and
// the steering, once per frame at the end of the frame, and the gear changes. The on-screen
// panel (DrivingCarCanvas) is one; anything else that drives a car (a bot, a test) uses it
// directly, setting the pedals.
//
// Pedals are on (1) or off (0). Holding the brake with the car at rest for 0.2 s engages
// reverse; then the brake pedal drives backwards and the throttle pedal brakes, until the
// car has stopped with the brake released, when first gear comes back. (A car at rest never
// reads exactly 0 m/s: "stopped" is slower than kStoppedSpeed either way, else a car that
// backed up and braked would stay in reverse, its throttle braking it.)
//
// A gear change takes the engine's delayToChangeGear: the clutch opens, the engine reads
// neutral (-1) and its RPM slides to what the new gear gives at this speed, then the gear is
// in. Letting go of the car (closing the panel) completes a change under way and forgets it,
// so the next manual change is accepted.
#include "engine/core/Curve.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"

namespace game {

class Car;
class CarEngine;
class VehicleInputSystem;

// How long the brake is held at rest before reverse engages (s), and the hold after an
// automatic up-shift during which it does not shift down (s).
inline constexpr float kReverseDelay = 0.2f;
inline constexpr float kUpshiftHold = 2.0f;
// Slower than this (m/s) a car has stopped: reverse engages, and a car backing up that has
// stopped goes back to first gear.
inline constexpr float kStoppedSpeed = 0.1f;
// Steering moves at most this many units per second.
inline constexpr float kSteeringRate = 2.0f;

class CarDrivingControls : public eng::Component {
 public:
  // ---- The driver's hands and feet ---------------------------------------------------------
  float throttlePedal = 0, brakePedal = 0, handbrakePedal = 0;
  // The steering the driver asks for, -1 (full left) .. 1.
  float steeringInput = 0;
  // Speed (km/h) -> share of the steering that reaches the wheels.
  eng::Curve steeringCurve = DefaultSteeringCurve();
  TransmissionMode transmission = TransmissionMode::Automatic;

  // ---- State -------------------------------------------------------------------------------
  eng::Ref<Car> car;
  float gearChangeDelay = 0;
  bool reversing = false;
  eng::RoutineHandle changingGear;
  // The target gear of the latest change.
  int currentGear = 0;

  // Takes the wheel: the engine and the electrics on, the drive logic and the steering
  // running. A car already driven by these controls is kept.
  void Drive(Car* car);
  // Lets go: completes a change under way, the clutch closed, the handbrake on below 4 m/s.
  void Release();
  bool Driving() const { return car.Valid(); }
  VehicleInputSystem* Input() const;
  CarEngine* CarEngineOf() const;

  // Manual gear changes (ignored when their conditions do not hold).
  void GearUp();
  void GearDown();
  bool ShiftRunning() const { return !changingGear.Done(); }
  // Starts a change to `gear` (no check).
  void StartShift(int gear);

  static eng::Curve DefaultSteeringCurve();

  void OnDisable() override;

 private:
  eng::Routine ChangeGear(int gear);
  eng::Routine DriveLogic();
  eng::Routine Steering();
  float ReverseTimer = kReverseDelay;
  eng::RoutineHandle drive_, steering_;
};

}  // namespace game
