/*
 * Turns pointer positions into a stick vector and moves the handle to match. Press and drag both
 * go through Follow, which scales and limits the offset, then SetOutput, which places the handle
 * and notifies listeners. Release takes the same last step with zero, so the handle recentres
 * whenever the output is reset.
 */
#include "engine/ui/Joystick.h"

#include <cmath>

namespace eng {

RectTransform* Joystick::BackgroundRect() const {
  if (RectTransform* b = Background.Get()) return b;
  return GetComponent<RectTransform>();
}

void Joystick::OnPointerDown(PointerEventData& e) {
  // A second finger on a held stick is ignored; the first keeps it.
  if (pointer_ != kNoPointer || !IsActiveAndEnabled()) return;
  pointer_ = e.pointerId;
  Follow(e.position);
}

void Joystick::OnDrag(PointerEventData& e) {
  if (e.pointerId != pointer_) return;
  Follow(e.position);
}

void Joystick::OnPointerUp(PointerEventData& e) {
  if (e.pointerId != pointer_) return;
  Release();
}

void Joystick::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Joystick::OnDisable() { Release(); }

void Joystick::Release() {
  pointer_ = kNoPointer;
  SetOutput({0, 0});
}

void Joystick::Follow(Vec2 screen) {
  RectTransform* bg = BackgroundRect();
  Vec2 local;
  if (!bg || !bg->ScreenToLocal(screen, local)) return;
  const UiRect& r = bg->Rect();
  const Vec2 c = r.Center();
  const float rx = r.width * 0.5f, ry = r.height * 0.5f;
  if (!(rx > 0) || !(ry > 0)) return;
  // Each axis is divided by its own half size: 50 units right on a 200-wide background gives 0.5.
  Vec2 v{(local.x - c.x) / rx, (local.y - c.y) / ry};
  if (Axes == JoystickAxes::Horizontal) v.y = 0;
  if (Axes == JoystickAxes::Vertical) v.x = 0;
  // Measured after the axis lock, so movement on the locked axis uses up no length. (3, 4) becomes
  // (0.6, 0.8).
  const float mag = v.Magnitude();
  if (mag <= DeadZone || !std::isfinite(mag))
    v = {0, 0};
  else if (mag > 1)
    v = v / mag;
  SetOutput(v);
}

void Joystick::SetOutput(Vec2 v) {
  if (RectTransform* h = Handle.Get()) {
    RectTransform* bg = BackgroundRect();
    const Vec2 half = bg ? bg->Rect().Size() * 0.5f : Vec2{};
    h->AnchoredPosition = {v.x * half.x * HandleRange, v.y * half.y * HandleRange};
  }
  if (v == output_) return;
  // Stored before raising, so a listener reading Direction() sees the new value.
  output_ = v;
  OnValueChanged.Raise(v);
}

}  // namespace eng
