/*
 * Turns a pointer press into either camera rotation or a click. OnPointerDown claims a slot shared
 * by the regions of the runtime, Update polls the claimed pointer and hands its movement to Turn,
 * and OnPointerUp or OnDisable frees the slot through Release.
 */
#include "game/Misc/DragCamera.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/ui/UiWorld.h"
#include "game/Misc/CameraBrain.h"

namespace game {

float DragCamera::Sensitivity() const {
  const eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  if (!device) return kDefaultSensitivity;
  const float s = const_cast<eng::Device*>(device)->Settings().GetFloat("sens", kDefaultSensitivity);
  // An infinite or NaN setting would otherwise end up in the camera's rotation.
  return std::isfinite(s) ? s : kDefaultSensitivity;
}

void DragCamera::OnPointerDown(eng::PointerEventData& e) {
  if (IdSlot().value != -1 || e.pointerId == eng::kNoPointer) return;
  IdSlot().value = e.pointerId;
  pressed = true;
  button_ = e.button;
  travelled_ = {};
  dragging_ = false;
  pressFrame_ = GetRuntime().Time().FrameCount();
}

void DragCamera::OnPointerUp(eng::PointerEventData& e) {
  if (!pressed || e.pointerId != IdSlot().value) return;
  const bool click = !dragging_ && button_ == eng::PointerButton::Right;
  const bool primary = !dragging_ && button_ == eng::PointerButton::Left && !e.IsTouch();
  // Release clears dragging_, so the kind of click is worked out before it; the events come after
  // it, so their handlers find the slot free.
  Release();
  if (click) OnSecondaryClick.Raise();
  if (primary) OnPrimaryClick.Raise();
}

void DragCamera::OnDisable() {
  if (pressed) Release();
}

void DragCamera::Release() {
  if (pressed && IdSlot().value != -1) IdSlot().value = -1;
  pressed = false;
  dragging_ = false;
  travelled_ = {};
}

void DragCamera::Update() {
  if (!pressed) return;
  const int pointer = IdSlot().value;
  if (pointer == -1) {
    pressed = false;
    return;
  }
  const eng::Input& input = eng::Input::Of(GetRuntime());
  eng::Vec2 moved;
  // Ids from 0 up are fingers; the negative ones are mouse buttons.
  if (pointer >= 0) {
    const eng::Touch* touch = input.FindTouch(pointer);
    if (!touch) return;  // the finger is gone for now: nothing this frame
    moved = touch->deltaPosition;
  } else {
    // A mouse button: the mouse's movement this frame (not in the frame it was pressed,
    // whose movement came before the press).
    if (GetRuntime().Time().FrameCount() == pressFrame_) return;
    moved = input.MouseDelta();
  }
  if (moved == eng::Vec2{}) return;
  if (!dragging_) {
    travelled_ += moved;
    const float threshold = eng::UiWorld::Of(GetRuntime()).DragThreshold;
    // Net travel counts, compared squared: with a threshold of 10, a sum of (6, 8) gives 100 and
    // starts the drag.
    if (travelled_.SqrMagnitude() < threshold * threshold) return;
    dragging_ = true;
    moved = travelled_;
    travelled_ = {};
  }
  Turn(moved);
}

void DragCamera::Turn(eng::Vec2 moved) {
  CameraBrain* camera = CameraBrain::Instance();
  if (!camera) return;
  const float s = Sensitivity();
  const eng::Vec2 r = camera->Rotation();
  // At 0.3 degrees per pixel, 10 pixels to the right add 3 degrees of yaw.
  camera->SetRotation({r.x - moved.y * s, r.y + moved.x * s});
  camera->movedRecently = CameraBrain::kMovedRecentlySeconds;
}

}  // namespace game
