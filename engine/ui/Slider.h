#pragma once
// A slider: a value between a minimum and a maximum, set by pressing or dragging along its
// rectangle, shown by a fill rectangle and a handle.
#include "engine/core/Event.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace eng {

enum class SliderDirection : std::uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  // The fill grows from the start to the value; the handle sits at the value. Both are
  // placed by their anchors inside their parents (the fill area and the handle area),
  // which are also the track the pointer moves along; without them, the slider's own
  // rectangle is the track.
  Ref<RectTransform> FillRect;
  Ref<RectTransform> HandleRect;
  SliderDirection Direction = SliderDirection::LeftToRight;

  Event<float> OnValueChanged;
  // Raised when the pointer that moved the slider is released over it or elsewhere.
  Event<> OnPointerReleased;

  float MinValue() const { return min_; }
  float MaxValue() const { return max_; }
  // A maximum below the minimum is raised to it; the value is clamped again (notifying).
  void SetRange(float min, float max);
  bool WholeNumbers() const { return wholeNumbers_; }
  void SetWholeNumbers(bool on);

  float Value() const { return value_; }
  // Clamps (and rounds with whole numbers); raises OnValueChanged once when it changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float t);

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

  // Moves the fill and handle anchors to the value.
  void UpdateVisuals();

 private:
  void Set(float v, bool notify);
  float Clean(float v) const;
  // The track the pointer moves along and the value the pointer gives on it.
  RectTransform* Track() const;
  bool ValueFromPointer(Vec2 screen, float& normalized) const;
  bool Reversed() const;
  int Axis() const;

  float min_ = 0, max_ = 1, value_ = 0;
  bool wholeNumbers_ = false;
  int dragPointer_ = kNoPointer;
  float grabOffset_ = 0;  // where on the handle it was grabbed (normalised track units)
};

}  // namespace eng
