/*
 * Works the local player's car while the driving screen is enabled. OnEnable subscribes to the
 * control options and takes the car of the player's seat. Update first checks whether that seat
 * now belongs to another car, then reads buttons, slider, joystick and keys into the pedal and
 * steering values, and lastly refreshes the readouts and the camera. OnDisable undoes the
 * subscription and zeroes the inputs. The button handlers act on the current car and do nothing
 * when there is none.
 */
#include "game/Vehicles/Vehicle/Car/DrivingCarCanvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "game/Canvas/Buttons/HoldButton.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/GetVelocityCar.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/VehicleOption.h"

namespace game {

// Follows player, controller, seat and vehicle, and gives null as soon as one is missing. The cast
// also gives null when the vehicle is not a Car.
Car* DrivingCarCanvas::LocalCar() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  Seat* seat = e ? e->TargetSeat() : nullptr;
  Vehicle* v = seat ? seat->GetVehicle() : nullptr;
  return dynamic_cast<Car*>(v);
}

void DrivingCarCanvas::OnEnable() {
  Car* c = LocalCar();
  if (CameraBrain* camera = CameraBrain::Instance()) {
    camera->SetOffset({0, 0, 0});
    camera->SetDistanceOffset(0);
    camera->OnMotorcycle = true;
  }
  ControlOptions& o = ControlOptions::Of(GetRuntime());
  // The id is kept so that OnDisable can remove the listener, which captures this object. The
  // listener hears only later changes, so the current options are applied by hand right after.
  optionsListener_ = o.OnOptionsChanged.Add([this](const ControlOptionsRecord& r) { ChangeControls(r); });
  ChangeControls(o.Options());
  if (!c) return;
  Drive(c);
  // Set without notifying, because showing the current height must not come back through
  // SetSuspension as a new value.
  if (eng::Slider* s = suspensionSlider.Get())
    if (const WheelSpawner* w = c->wheelSpawner.Get()) s->SetValueWithoutNotify(w->Suspension.Value());
  MakeOptionButtons(*c);
}

void DrivingCarCanvas::OnDisable() {
  ControlOptions::Of(GetRuntime()).OnOptionsChanged.Remove(optionsListener_);
  optionsListener_ = 0;
  for (auto& o : options)
    if (eng::GameObject* go = o.Get()) GetRuntime().Destroy(go);
  options.clear();
  // Cleared so that a pedal held while the screen closes does not stay pressed.
  throttlePedal = brakePedal = handbrakePedal = steeringInput = 0;
  if (eng::Slider* s = slider.Get()) s->SetValueWithoutNotify(0);
  if (CameraBrain* camera = CameraBrain::Instance()) camera->OnMotorcycle = false;
  CarDrivingControls::OnDisable();
}

// Inactive options are included too. Without a parent or a template there is nothing to build and
// the call does nothing.
void DrivingCarCanvas::MakeOptionButtons(Vehicle& vehicle) {
  eng::GameObject* parent = optionContent.Get();
  if (!parent || !optionTemplate) return;
  for (VehicleOption* option : vehicle.GetGameObject().GetComponentsInChildren<VehicleOption>(true)) {
    eng::GameObject& button = optionTemplate(*parent, option->label, option->img);
    // The click holds a weak reference, not a pointer: if the option is gone by then, the click
    // does nothing.
    eng::Ref<VehicleOption> ref(option);
    if (auto* b = button.GetComponent<eng::Button>())
      b->OnClick.Add([ref] {
        if (VehicleOption* o = ref.Get(); o && o->OnClick) o->OnClick();
      });
    options.emplace_back(&button);
  }
}

void DrivingCarCanvas::ChangeControls(const ControlOptionsRecord& o) {
  transmission = o.transmissionMode;
  if (eng::GameObject* g = gear.Get()) g->SetActive(o.transmissionMode == TransmissionMode::Manual);
  // Exactly one of the two steering controls is shown. ReadControls skips the hidden one, so a
  // value left in it cannot steer.
  const bool stick = o.controllerMode == ControllerMode::Joystick;
  if (eng::Joystick* j = joystick.Get()) j->GetGameObject().SetActive(stick);
  if (eng::Slider* s = slider.Get()) s->GetGameObject().SetActive(!stick);
}

void DrivingCarCanvas::ReadControls() {
  const eng::Input& input = eng::Input::Of(GetRuntime());
  const auto held = [](const eng::Ref<HoldButton>& b) { return b ? b->pressed() : 0.0f; };
  throttlePedal = held(throttle);
  brakePedal = held(brake);
  handbrakePedal = held(handbrake);
  // The sources add up and the sum is clamped: a key at 1 with the slider at 0.5 gives 1.5, which
  // becomes 1.
  float steer = input.GetAxis("Horizontal");
  if (eng::Slider* s = slider.Get(); s && s->IsActiveAndEnabled()) steer += s->Value();
  if (eng::Joystick* j = joystick.Get(); j && j->IsActiveAndEnabled()) steer += j->Direction().x;
  steeringInput = std::clamp(steer, -1.0f, 1.0f);
  if (input.GetKeyDown(gearUpKey)) GearUp();
  if (input.GetKeyDown(gearDownKey)) GearDown();
  if (input.GetKeyDown(lightsKey)) ToggleHeadlights();
  if (input.GetKeyDown(exitKey)) ExitVehicle();
  if (input.GetKeyDown(transmissionKey)) {
    ControlOptions& o = ControlOptions::Of(GetRuntime());
    o.SetTransmission(o.Options().transmissionMode == TransmissionMode::Manual ? TransmissionMode::Automatic
                                                                                 : TransmissionMode::Manual);
  }
}

void DrivingCarCanvas::Update() {
  // A seat that changed under the open screen (another car): drive that one.
  Car* local = LocalCar();
  // A null result does not clear the car; only a different car replaces it.
  if (local && local != car.Get()) {
    Drive(local);
    MakeOptionButtons(*local);
  }
  ReadControls();
  Car* c = car.Get();
  // Done before the early return, so the readout also lets go of a car that no longer exists.
  if (GetVelocityCar* r = readout.Get(); r && r->vehicle.Get() != c) r->vehicle = c;
  if (!c) return;
  if (eng::GameObject* warning = noFuel.Get(); warning && warning->ActiveSelf() != (c->NV_FuelAmount.Value() == 0))
    warning->SetActive(c->NV_FuelAmount.Value() == 0);
  // 4500 revs of a maximum of 6000 fill 0.75 of the bar; a maximum of 0 gives an empty bar instead
  // of a division by zero.
  if (eng::Image* bar = rpmBar.Get())
    if (const Engine* e = c->engine.Get()) bar->SetFillAmount(e->MaxRPM > 0 ? e->RPM() / e->MaxRPM : 0.0f);
  ChaseCamera(*c);
}

void DrivingCarCanvas::ChaseCamera(const Car& c) {
  // While the player has not turned the view: behind the car, 15 degrees down.
  CameraBrain* camera = CameraBrain::Instance();
  if (!camera) return;
  // The height is dropped from the direction, so a slope does not disturb the yaw.
  const eng::Vec3 f = c.GetTransform().Forward();
  const float yaw = eng::Vec3::SignedAngle(eng::Vec3::Forward(), {f.x, 0, f.z}, eng::Vec3::Up());
  camera->ChaseToward(15, yaw);
}

// ---- Buttons -----------------------------------------------------------------------------

void DrivingCarCanvas::ToggleEngine() {
  if (Car* c = car.Get())
    if (Engine* e = c->engine.Get()) e->ToggleEngine();
}

void DrivingCarCanvas::ToggleHeadlights() {
  if (Car* c = car.Get())
    if (VehicleEletricSystem* e = c->vehicleEletricSystem.Get()) e->ToggleHeadlights();
}

void DrivingCarCanvas::ToggleWarningLight() {
  if (Car* c = car.Get())
    if (VehicleEletricSystem* e = c->vehicleEletricSystem.Get()) e->ToggleWarning();
}

void DrivingCarCanvas::ToggleLeftBlinker() {
  if (Car* c = car.Get())
    if (VehicleEletricSystem* e = c->vehicleEletricSystem.Get()) e->ToggleLeftBlinker();
}

void DrivingCarCanvas::ToggleRightBlinker() {
  if (Car* c = car.Get())
    if (VehicleEletricSystem* e = c->vehicleEletricSystem.Get()) e->ToggleRightBlinker();
}

void DrivingCarCanvas::SetSuspension(float value) {
  Car* c = car.Get();
  WheelSpawner* w = c ? c->wheelSpawner.Get() : nullptr;
  // Only the owner may write the value. The finite test is needed because clamp lets NaN through;
  // 1.4 becomes 1.
  if (w && w->IsOwner() && std::isfinite(value)) w->Suspension = std::clamp(value, 0.0f, 1.0f);
}

// Only raises the request on the player's controller. It does not go through the car, so it also
// works when no car is set.
void DrivingCarCanvas::ExitVehicle() {
  Player* p = Player::Owner();
  if (EntityController* e = p ? p->EntityController() : nullptr) e->ExitSeat.Raise();
}

}  // namespace game
