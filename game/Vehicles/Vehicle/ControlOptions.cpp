/*
 * Keeps one options record in memory per runtime and mirrors it to the device's stored settings.
 * Options loads the record on first use, and the two single-option setters start from what it
 * returns, change one field and hand the whole record to Set, so the other choice survives.
 */
#include "game/Vehicles/Vehicle/ControlOptions.h"

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"

namespace game {

ControlOptions& ControlOptions::Of(eng::Runtime& rt) {
  ControlOptions& o = rt.Static<ControlOptions>();
  o.rt_ = &rt;
  return o;
}

void ControlOptions::Load() {
  // Set before the device is looked up: without a device the defaults stand and later reads do not
  // try again.
  loaded_ = true;
  eng::Device* d = rt_ ? rt_->GetSubsystem<eng::Device>() : nullptr;
  if (!d) return;
  // A stored number outside the enumeration (an old or damaged file) reads as the default.
  const int controller = d->Settings().GetInt(kControllerModeKey, 0);
  const int transmission = d->Settings().GetInt(kTransmissionModeKey, 1);
  options_.controllerMode = controller == 1 ? ControllerMode::Joystick : ControllerMode::Slider;
  options_.transmissionMode = transmission == 0 ? TransmissionMode::Manual : TransmissionMode::Automatic;
}

const ControlOptionsRecord& ControlOptions::Options() {
  if (!loaded_) Load();
  return options_;
}

void ControlOptions::Set(ControlOptionsRecord options) {
  loaded_ = true;
  options_ = options;
  if (eng::Device* d = rt_ ? rt_->GetSubsystem<eng::Device>() : nullptr) {
    d->Settings().SetInt(kControllerModeKey, static_cast<int>(options.controllerMode));
    d->Settings().SetInt(kTransmissionModeKey, static_cast<int>(options.transmissionMode));
  }
  // Listeners get a reference to this copy, so one that calls Set again does not change the record
  // under the others.
  const ControlOptionsRecord copy = options_;
  OnOptionsChanged.Raise(copy);
}

void ControlOptions::SetTransmission(TransmissionMode mode) {
  ControlOptionsRecord o = Options();
  o.transmissionMode = mode;
  Set(o);
}

void ControlOptions::SetController(ControllerMode mode) {
  ControlOptionsRecord o = Options();
  o.controllerMode = mode;
  Set(o);
}

}  // namespace game
