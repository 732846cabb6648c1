/*
 * Feeds the panel's button, key and steering values into the ridden motorcycle's input. Ride binds
 * a bike and starts two end-of-frame routines, one for throttle, clutch, wheelie and automatic
 * gears, the other for brakes and steering. Gear changes run as a further routine on physics
 * steps, and its handle tells the rest that a shift is under way. Release undoes the binding and
 * also runs on disable.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Panel/MotorcycleDrivingControls.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/MotorcycleEngine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"

namespace game {

MotorcycleEngine* MotorcycleDrivingControls::EngineOf() const {
  Motorcycle* m = controller.Get();
  return m ? dynamic_cast<MotorcycleEngine*>(m->engine.Get()) : nullptr;
}

void MotorcycleDrivingControls::Ride(Motorcycle* bike) {
  if (!bike) return;
  // Calling again for the same bike while its routine runs changes nothing; a different bike is
  // released first.
  if (controller.Get() == bike && !drive_.Done()) return;
  if (controller) Release();
  controller = bike;
  if (Engine* e = bike->engine.Get()) {
    e->NV_EngineOn = true;
    targetGear = e->currentGear;
  }
  if (VehicleEletricSystem* e = bike->vehicleEletricSystem.Get()) e->NV_On = true;
  gearChangeDelay = 0;
  drive_ = StartRoutine(DriveLogic());
  steering_ = StartRoutine(Steering());
}

void MotorcycleDrivingControls::Release() {
  StopRoutine(drive_);
  StopRoutine(steering_);
  drive_ = steering_ = {};
  // The bike is read before the reset at the end, and EngineOf below still needs controller to put
  // the gear in.
  Motorcycle* m = controller.Get();
  if (ShiftRunning()) {
    // Complete it: the gear goes in and the clutch closes.
    StopRoutine(changingGear);
    if (MotorcycleEngine* e = EngineOf()) e->currentGear = targetGear;
  }
  changingGear = {};
  if (m) {
    m->input.Clutch = 0;
    m->DoWheelie = false;
  }
  throttleButton = brakeButton = handbrakeButton = wheelieButton = clutchButton = 0;
  wheelieKey = false;
  controller.Reset();
}

void MotorcycleDrivingControls::OnDisable() { Release(); }

void MotorcycleDrivingControls::StartShift(int gear) {
  if (ShiftRunning()) StopRoutine(changingGear);
  changingGear = StartRoutine(ChangeGear(gear));
}

eng::Routine MotorcycleDrivingControls::ChangeGear(int gear) {
  MotorcycleEngine* e = EngineOf();
  Motorcycle* m = controller.Get();
  if (!e || !m || gear < 0 || gear >= static_cast<int>(e->gears.size())) co_return;
  targetGear = gear;
  // DriveLogic holds the throttle shut during a manual shift, but in an automatic one it is
  // waiting, so this zero has to last by itself.
  m->input.Throttle = 0;
  m->input.Clutch = 1;
  const float start = e->RPM();
  float progress = 0;
  while (progress < 1) {
    co_await eng::NextPhysicsStep();
    // The bike may have been released or destroyed during the wait, so both pointers are fetched
    // again.
    e = EngineOf();
    m = controller.Get();
    if (!e || !m) co_return;
    const float dt = GetRuntime().Time().FixedDeltaTime();
    // A delay of 0.2 s with 0.02 s steps takes about ten steps; a delay of 0 ends after one.
    // Meanwhile the owner's RPM slides from its starting value to what the wheel gives in the new
    // gear.
    progress += e->delayToChangeGear > 0 ? dt / e->delayToChangeGear : 1.0f;
    if (e->IsOwner()) e->EngineRPM = start + (e->WheelRpm(gear) - start) * eng::Clamp01(progress);
  }
  e->currentGear = gear;
  m->input.Clutch = 0;
  changingGear = {};
}

void MotorcycleDrivingControls::GearUp() {
  const MotorcycleEngine* e = EngineOf();
  if (!e || ShiftRunning()) return;
  if (e->currentGear < static_cast<int>(e->gears.size()) - 1) StartShift(e->currentGear + 1);
}

void MotorcycleDrivingControls::GearDown() {
  const MotorcycleEngine* e = EngineOf();
  if (!e || ShiftRunning()) return;
  // With a MaxRPM of 10000 a downshift is refused above 8000, as a lower gear would spin the
  // engine faster still.
  if (e->currentGear > 0 && e->RPM() <= 0.8f * e->MaxRPM) StartShift(e->currentGear - 1);
}

eng::Routine MotorcycleDrivingControls::DriveLogic() {
  while (true) {
    co_await eng::EndOfFrame();
    Motorcycle* m = controller.Get();
    MotorcycleEngine* e = EngineOf();
    if (!m || !e) continue;
    const float dt = GetRuntime().Time().DeltaTime();
    const bool shifting = ShiftRunning();
    m->input.Throttle = (throttleButton > 0 || wheelieButton > 0 || wheelieKey) && !shifting ? 1.0f : 0.0f;
    if (!shifting) m->input.Clutch = clutchButton;
    m->DoWheelie = wheelieButton > 0 || (joystickVertical < -0.5f && throttleButton > 0) || wheelieKey;
    const int n = static_cast<int>(e->gears.size());
    // Never mid-wheelie: a change shuts the throttle, and the front would drop.
    if (transmission == TransmissionMode::Automatic && m->input.Clutch <= 0 && !shifting && !m->onWheelie) {
      // With a MaxRPM of 10000 it shifts up above 8000 and down below 5000. The wide gap and the 2
      // s pause after an upshift keep it from hopping between two gears.
      if (e->realRpm > 0.8f * e->MaxRPM && e->currentGear < n - 1 && gearChangeDelay <= 0) {
        gearChangeDelay = 2;
        StartShift(e->currentGear + 1);
        co_await changingGear;
      } else if (e->realRpm < 0.5f * e->MaxRPM && e->currentGear > 0 && gearChangeDelay <= 0) {
        StartShift(e->currentGear - 1);
        co_await changingGear;
      }
    }
    gearChangeDelay = std::max(0.0f, gearChangeDelay - dt);
  }
}

// Separate from DriveLogic so that brakes and steering still respond while that one waits for a
// shift.
eng::Routine MotorcycleDrivingControls::Steering() {
  while (true) {
    co_await eng::EndOfFrame();
    Motorcycle* m = controller.Get();
    if (!m) continue;
    m->input.SetBrake(brakeButton);
    m->input.HandBrake = handbrakeButton;
    const float dt = GetRuntime().Time().DeltaTime();
    m->input.Steering =
        eng::MoveTowards(m->input.Steering, std::clamp(steeringInput, -1.0f, 1.0f), kMotorcycleSteeringRate * dt);
  }
}

}  // namespace game
