/*
 * Keeps a colour both as HSV and as RGBA and lets one pointer at a time edit it. Setting a colour
 * derives HSV from RGBA, while SetHsv and dragging go the other way through SetFromHsv. A press
 * fixes which region is being edited, and Pick turns each later position into values for that
 * region until the same pointer is released.
 */
#include "engine/ui/ColorPicker.h"

#include <cmath>

namespace eng {

void ColorPicker::SetColor(Rgba c) {
  const Rgba before = color_;
  SetColorWithoutNotify(c);
  if (!(color_ == before)) OnValueChanged.Raise(color_);
}

void ColorPicker::SetColorWithoutNotify(Rgba c) {
  auto clean = [](float v) { return std::isnan(v) ? 0.0f : Clamp01(v); };
  color_ = {clean(c.r), clean(c.g), clean(c.b), clean(c.a)};
  float h = 0, s = 0, v = 0;
  color_.ToHsv(h, s, v);
  // Grey has no hue and black no saturation: keep what the picker showed.
  if (s > 0 && v > 0) h_ = h;
  // Setting mid grey stores saturation 0 but keeps the hue; setting black changes only the value.
  if (v > 0) s_ = s;
  v_ = v;
}

void ColorPicker::SetHsv(float h, float s, float v) {
  auto clean = [](float x) { return std::isnan(x) ? 0.0f : Clamp01(x); };
  h_ = clean(h);
  s_ = clean(s);
  v_ = clean(v);
  SetFromHsv(true);
}

// The event depends on the RGBA result, so moving the hue of a grey colour changes h_ without
// raising it.
void ColorPicker::SetFromHsv(bool notify) {
  const Rgba before = color_;
  color_ = Rgba::FromHsv(h_, s_, v_, color_.a);
  if (notify && !(color_ == before)) OnValueChanged.Raise(color_);
}

// With the default fractions, a picker 200 wide gets a square of 168, a gap of 8 and a bar of 24.
// The clamp keeps the width from going negative when the fractions add up to more than 1.
UiRect ColorPicker::SvArea() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return {};
  const UiRect& r = rt->Rect();
  const float w = r.width * Clamp01(1 - HueBarWidth - Gap);
  return {r.x, r.y, w, r.height};
}

UiRect ColorPicker::HueArea() const {
  const RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return {};
  const UiRect& r = rt->Rect();
  const float w = r.width * Clamp01(HueBarWidth);
  return {r.x + r.width - w, r.y, w, r.height};
}

void ColorPicker::OnPointerDown(PointerEventData& e) {
  // A second pointer is ignored while one is held, so two fingers cannot pull the colour both
  // ways.
  if (pointer_ != kNoPointer || e.button != PointerButton::Left || !IsActiveAndEnabled()) return;
  const RectTransform* rt = GetComponent<RectTransform>();
  Vec2 local;
  if (!rt || !rt->ScreenToLocal(e.position, local)) return;
  if (SvArea().Contains(local))
    dragging_ = Region::Sv;
  else if (HueArea().Contains(local))
    dragging_ = Region::Hue;
  else
    return;  // the gap between them
  pointer_ = e.pointerId;
  Pick(e.position);
}

void ColorPicker::OnDrag(PointerEventData& e) {
  if (e.pointerId == pointer_) Pick(e.position);
}

void ColorPicker::OnPointerUp(PointerEventData& e) {
  if (e.pointerId != pointer_) return;
  pointer_ = kNoPointer;
  dragging_ = Region::None;
}

// Without the threshold, even a small move after the press adjusts the colour at once.
void ColorPicker::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void ColorPicker::Pick(Vec2 screen) {
  const RectTransform* rt = GetComponent<RectTransform>();
  Vec2 local;
  if (!rt || !rt->ScreenToLocal(screen, local)) return;
  if (dragging_ == Region::Sv) {
    const UiRect a = SvArea();
    if (!(a.width > 0) || !(a.height > 0)) return;
    // The region stays as pressed, so a drag that leaves the square clamps to its edge and does
    // not jump to the hue bar.
    s_ = Clamp01((local.x - a.x) / a.width);
    v_ = Clamp01((local.y - a.y) / a.height);
  } else if (dragging_ == Region::Hue) {
    const UiRect a = HueArea();
    if (!(a.height > 0)) return;
    // Red at the bottom, going through the hues upwards; the top end is red again.
    h_ = Clamp01((local.y - a.y) / a.height);
    // Keeps a hue picked by pointer below a full turn, even when the drag goes past the top.
    if (h_ >= 1) h_ = 0.9999f;
  } else {
    return;
  }
  SetFromHsv(true);
}

}  // namespace eng
