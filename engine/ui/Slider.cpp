/*
 * Keeps a value within a range and converts between it, a 0..1 position along a track, and the
 * anchors of the fill and handle. Each change of the value goes through Set, which cleans it,
 * moves the visuals and only then notifies. A press records the pointer and where it holds the
 * handle; later drags rely on both until that pointer is released.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace eng {
namespace {

float& At(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

}  // namespace

void Slider::SetRange(float min, float max) {
  if (!std::isfinite(min)) min = 0;
  // Uses the minimum already cleaned above: (5, 2) becomes 5..5, and an infinite maximum also
  // collapses to the minimum.
  if (!std::isfinite(max) || max < min) max = min;
  min_ = min;
  max_ = max;
  Set(value_, true);
}

void Slider::SetWholeNumbers(bool on) {
  wholeNumbers_ = on;
  Set(value_, true);
}

float Slider::Clean(float v) const {
  if (std::isnan(v)) v = min_;
  v = Clamp(v, min_, max_);
  if (wholeNumbers_) v = std::round(v);
  // Rounding can leave the range again: with 0..2.6 and whole numbers, 2.6 rounds to 3 and comes
  // back to 2.6.
  return Clamp(v, min_, max_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::Set(float v, bool notify) {
  v = Clean(v);
  if (v == value_) {
    // The position can change while the value does not: 1 in 0..1 sits at the end, but at a
    // quarter once the range is 0..4.
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) OnValueChanged.Raise(value_);
}

float Slider::NormalizedValue() const {
  // An empty range has no width to divide by, so it reads as the start.
  if (Approximately(min_, max_)) return 0;
  return InverseLerp(min_, max_, value_);
}

void Slider::SetNormalizedValue(float t) { SetValue(LerpUnclamped(min_, max_, Clamp01(t))); }

int Slider::Axis() const {
  return Direction == SliderDirection::LeftToRight || Direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
  return Direction == SliderDirection::RightToLeft || Direction == SliderDirection::TopToBottom;
}

RectTransform* Slider::Track() const {
  auto parentRect = [](RectTransform* r) -> RectTransform* {
    if (!r) return nullptr;
    Transform* p = r->GetTransform().Parent();
    return p ? p->GetGameObject().GetComponent<RectTransform>() : nullptr;
  };
  if (RectTransform* t = parentRect(HandleRect.Get())) return t;
  if (RectTransform* t = parentRect(FillRect.Get())) return t;
  return GetComponent<RectTransform>();
}

bool Slider::ValueFromPointer(Vec2 screen, float& trackT) const {
  RectTransform* track = Track();
  Vec2 local;
  if (!track || !track->ScreenToLocal(screen, local)) return false;
  const UiRect& r = track->Rect();
  const int axis = Axis();
  const float size = At(r.Size(), axis);
  if (!(size > 0)) return false;
  // Measured from the low edge of the track; callers flip it for reversed directions.
  trackT = Clamp01((At(local, axis) - At(r.Min(), axis)) / size);
  return true;
}

void Slider::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left || !IsInteractable()) return;
  Selectable::OnPointerDown(e);
  dragPointer_ = e.pointerId;
  grabOffset_ = 0;
  float t = 0;
  if (!ValueFromPointer(e.position, t)) return;
  // Grabbing the handle keeps the point under the finger; elsewhere the value jumps there.
  RectTransform* handle = HandleRect.Get();
  if (handle && handle->ContainsScreenPoint(e.position)) {
    const float handleT = Reversed() ? 1 - NormalizedValue() : NormalizedValue();
    // In track units, before any reversal. Pressing at 0.55 with the handle at 0.5 stores 0.05, so
    // dragging to 0.75 puts the handle at 0.7 and the press itself changes nothing.
    grabOffset_ = t - handleT;
    return;
  }
  SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnDrag(PointerEventData& e) {
  if (e.pointerId != dragPointer_ || e.button != PointerButton::Left || !IsInteractable()) return;
  float t = 0;
  if (!ValueFromPointer(e.position, t)) return;
  t = Clamp01(t - grabOffset_);
  SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnPointerUp(PointerEventData& e) {
  Selectable::OnPointerUp(e);
  if (e.pointerId != dragPointer_) return;
  dragPointer_ = kNoPointer;
  OnPointerReleased.Raise();
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

// Only the slider's axis is touched; across it the anchors stay at 0..1. At 0.25 in a reversed
// direction the fill spans 0.75..1 and the handle sits at 0.75.
void Slider::UpdateVisuals() {
  const int axis = Axis();
  const float t = NormalizedValue();
  if (RectTransform* fill = FillRect.Get()) {
    Vec2 mn{0, 0}, mx{1, 1};
    if (Reversed())
      At(mn, axis) = 1 - t;
    else
      At(mx, axis) = t;
    fill->SetAnchors(mn, mx);
  }
  if (RectTransform* handle = HandleRect.Get()) {
    Vec2 mn{0, 0}, mx{1, 1};
    At(mn, axis) = At(mx, axis) = Reversed() ? 1 - t : t;
    handle->SetAnchors(mn, mx);
  }
}

}  // namespace eng
