/*
 * Turns a pointer or key press into a routine that raises OnHolding until release. Both inputs
 * share pressed and the single handle hold_, which StartHolding and StopHolding keep in step with
 * the routine.
 */
#include "game/Canvas/Buttons/RepeatButton.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/input/Input.h"

namespace game {

void RepeatButton::OnPointerDown(eng::PointerEventData&) {
  eng::Log::Info("{}: pressed", GetGameObject().Name());
  pressed = 1;
  StartHolding();
}

void RepeatButton::OnPointerUp(eng::PointerEventData&) {
  eng::Log::Info("{}: released", GetGameObject().Name());
  pressed = 0;
  OnRelease.Raise();
  StopHolding();
}

void RepeatButton::OnDisable() {
  // Read before both are cleared below, so that listeners hear OnRelease only if a hold was in
  // progress.
  const bool wasHeld = pressed == 1 || Holding();
  pressed = 0;
  hold_ = {};  // a disabled component's routines are stopped already
  if (wasHeld) OnRelease.Raise();
}

void RepeatButton::Update() {
  if (key == eng::Key::None) return;
  const eng::Input& input = eng::Input::Of(GetRuntime());
  if (input.GetKeyDown(key) && pressed == 0 && !KeysGoToTextField(GetRuntime())) {
    pressed = 1;
    StartHolding();
  } else if (input.GetKeyUp(key) && pressed == 1) {
    pressed = 0;
    OnRelease.Raise();
    StopHolding();
  }
}

void RepeatButton::StartHolding() {
  StopHolding();
  hold_ = StartRoutine(Hold());
}

void RepeatButton::StopHolding() {
  if (hold_) StopRoutine(hold_);
  hold_ = {};
}

eng::Routine RepeatButton::Hold() {
  while (true) {
    // Waiting comes first, so a press released before the next physics step raises OnRelease
    // without any OnHolding.
    co_await eng::NextPhysicsStep();
    OnHolding.Raise();
  }
}

}  // namespace game
