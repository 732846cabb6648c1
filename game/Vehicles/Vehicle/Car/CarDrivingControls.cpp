/*
 * Drives a car from pedal and steering values with three routines: one turns pedals into throttle
 * and picks gears, one writes steering, brake and hand brake, and a short-lived one carries out a
 * single gear change over physics steps. They share the car reference, the reversing flag and the
 * changingGear handle. Drive starts the two frame routines, and Release stops them before the car
 * is let go.
 */
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"

namespace game {

// At 90 km/h, for example, full steering input reaches the wheels as 0.45.
eng::Curve CarDrivingControls::DefaultSteeringCurve() {
  // Full lock when parking, a third of it at motorway speed.
  return eng::Curve({{0, 1, 0, -0.006f}, {40, 0.75f, -0.009f, -0.009f}, {90, 0.45f, -0.004f, -0.004f}, {160, 0.3f, 0, 0}});
}

VehicleInputSystem* CarDrivingControls::Input() const {
  Car* c = car.Get();
  return c ? &c->input : nullptr;
}

CarEngine* CarDrivingControls::CarEngineOf() const {
  Car* c = car.Get();
  return c ? dynamic_cast<CarEngine*>(c->engine.Get()) : nullptr;
}

void CarDrivingControls::Drive(Car* target) {
  if (!target) return;
  // Repeating the call for the same car must not restart the routines, as that would reset
  // reversing and cut off a gear change.
  if (car.Get() == target && !drive_.Done()) return;
  if (car) Release();
  car = target;
  // The engine starts whenever a driver takes the wheel.
  if (Engine* e = target->engine.Get()) {
    e->NV_EngineOn = true;
    currentGear = e->currentGear;
  }
  if (VehicleEletricSystem* e = target->vehicleEletricSystem.Get()) e->NV_On = true;
  ReverseTimer = kReverseDelay;
  reversing = false;
  gearChangeDelay = 0;
  drive_ = StartRoutine(DriveLogic());
  steering_ = StartRoutine(Steering());
}

void CarDrivingControls::Release() {
  StopRoutine(drive_);
  StopRoutine(steering_);
  drive_ = steering_ = {};
  Car* c = car.Get();
  if (ShiftRunning()) {
    StopRoutine(changingGear);
    // The stopped routine would leave the engine in neutral (-1), so the target gear is put in
    // here. This needs the car reference, which is why it is reset last.
    if (CarEngine* e = CarEngineOf()) e->currentGear = currentGear;
  }
  changingGear = {};
  if (c) {
    c->input.Clutch = 0;
    if (c->ForwardSpeed() < kHandbrakeOnExitSpeed) c->input.HandBrake = 1;
  }
  car.Reset();
}

void CarDrivingControls::OnDisable() { Release(); }

// ---- Gears ---------------------------------------------------------------------------------

void CarDrivingControls::StartShift(int gear) {
  if (ShiftRunning()) StopRoutine(changingGear);
  changingGear = StartRoutine(ChangeGear(gear));
}

eng::Routine CarDrivingControls::ChangeGear(int gear) {
  CarEngine* e = CarEngineOf();
  Car* c = car.Get();
  if (!e || !c || gear < 0 || gear >= static_cast<int>(e->gears.size())) co_return;
  currentGear = gear;
  c->input.Throttle = 0;
  c->input.Clutch = 1;
  e->currentGear = -1;
  const float start = e->RPM();
  float progress = 0;
  while (progress < 1) {
    co_await eng::NextPhysicsStep();
    // The car or engine may have gone during the wait, so both are looked up again at each step.
    e = CarEngineOf();
    c = car.Get();
    if (!e || !c) co_return;
    const float dt = GetRuntime().Time().FixedDeltaTime();
    // With a delay of 0.5 s and steps of 0.02 s, each step adds 0.04, about 25 steps in all. A
    // delay of zero or less finishes in one step.
    progress += e->delayToChangeGear > 0 ? dt / e->delayToChangeGear : 1.0f;
    const eng::Rigidbody* b = c->body.Get();
    const float v = b ? std::fabs(eng::Vec3::Dot(b->Velocity(), c->GetTransform().Forward())) : 0.0f;
    // With the reverse ratio's sign the target is the idle.
    const float target = std::clamp(v / kReferenceWheelCircumference * e->gears[static_cast<std::size_t>(gear)].ratio *
                                        e->PinhaoCoroa * 60,
                                    e->standbyrpm, e->MaxRPM);
    if (e->IsOwner()) e->EngineRPM = start + (target - start) * eng::Clamp01(progress);
  }
  e->currentGear = gear;
  changingGear = {};
}

void CarDrivingControls::GearUp() {
  const CarEngine* e = CarEngineOf();
  if (!e || ShiftRunning() || reversing) return;
  const int n = static_cast<int>(e->gears.size());
  // The last entry of gears is reverse, so n - 2 is the highest forward gear: with six entries,
  // shifting up ends at index 4. Neutral (-1) is refused too.
  if (e->currentGear >= 0 && e->currentGear < n - 2) StartShift(e->currentGear + 1);
}

void CarDrivingControls::GearDown() {
  const CarEngine* e = CarEngineOf();
  if (!e || ShiftRunning() || reversing) return;
  const int n = static_cast<int>(e->gears.size());
  // Refused above 80 % of MaxRPM: the engine would over-rev.
  if (e->currentGear > 0 && e->currentGear < n - 1 && e->RPM() <= 0.8f * e->MaxRPM) StartShift(e->currentGear - 1);
}

// ---- Each frame ----------------------------------------------------------------------------

eng::Routine CarDrivingControls::DriveLogic() {
  while (true) {
    co_await eng::EndOfFrame();
    Car* c = car.Get();
    CarEngine* e = CarEngineOf();
    if (!c || !e) continue;
    const float dt = GetRuntime().Time().DeltaTime();
    const int n = static_cast<int>(e->gears.size());
    const float s = c->info.Value().velocity;
    c->input.Clutch = 0;
    // Backwards speed also passes this test, so holding the brake pedal keeps the car in reverse.
    // With the pedal released at -3 m/s neither branch runs, and reverse stays until the car has
    // nearly stopped.
    if (s <= kStoppedSpeed && brakePedal > 0) {
      ReverseTimer -= dt;
      if (ReverseTimer <= 0) {
        reversing = true;
        if (e->currentGear != n - 1) {
          StartShift(n - 1);
          // Waiting keeps this loop from writing clutch and throttle while the change is under
          // way.
          co_await changingGear;
        }
      }
    } else if (s >= -kStoppedSpeed) {
      ReverseTimer = kReverseDelay;
      reversing = false;
      if (e->currentGear == n - 1) {
        StartShift(0);
        co_await changingGear;
      }
    }
    if (!car || !CarEngineOf()) continue;
    if (reversing) {
      c->input.Throttle = brakePedal;
      gearChangeDelay = 0;
      continue;
    }
    c->input.Throttle = throttlePedal;
    if (transmission == TransmissionMode::Automatic) {
      // With MaxRPM at 7000 it shifts up above 6000 and down below 3500; the gap and the hold keep
      // it from hunting between two gears.
      if (e->RPM() > e->MaxRPM - 1000 && e->currentGear >= 0 && e->currentGear < n - 2) {
        gearChangeDelay = kUpshiftHold;
        StartShift(e->currentGear + 1);
        co_await changingGear;
      } else if (e->RPM() < e->MaxRPM - 3500 && e->currentGear > 0 && e->currentGear < n - 1 && gearChangeDelay <= 0) {
        StartShift(e->currentGear - 1);
        co_await changingGear;
      }
    }
    // Passes that wait for a change count only one frame here, so the hold hardly shrinks during
    // the change itself.
    gearChangeDelay = std::max(0.0f, gearChangeDelay - dt);
  }
}

eng::Routine CarDrivingControls::Steering() {
  while (true) {
    co_await eng::EndOfFrame();
    Car* c = car.Get();
    if (!c) continue;
    const eng::Rigidbody* b = c->body.Get();
    // The curve is keyed in km/h: 20 m/s becomes 72.
    const float kmh = (b ? b->Velocity().Magnitude() : std::fabs(c->info.Value().velocity)) * 3.6f;
    const float target = std::clamp(steeringInput, -1.0f, 1.0f) * steeringCurve.Evaluate(kmh);
    const float dt = GetRuntime().Time().DeltaTime();
    // From centre to full lock takes half a second at this rate, whatever the frame rate.
    c->input.Steering = eng::MoveTowards(c->input.Steering, target, kSteeringRate * dt);
    c->input.SetBrake(reversing ? throttlePedal : brakePedal);
    c->input.HandBrake = handbrakePedal;
  }
}

}  // namespace game
