#pragma once
// A colour picker: a saturation/value square on the left of its rectangle and a hue bar on
// the right. It holds the colour as hue, saturation and value (so the hue survives grey
// and black colours) and as RGBA; alpha is kept from the colour last set.
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace eng {

class ColorPicker final : public Component,
                          public IPointerDownHandler,
                          public IDragHandler,
                          public IPointerUpHandler,
                          public IInitializePotentialDragHandler {
 public:
  // Width of the hue bar and of the gap before it, as fractions of the picker's width.
  float HueBarWidth = 0.12f;
  float Gap = 0.04f;

  Event<Rgba> OnValueChanged;

  Rgba Color() const { return color_; }
  // Raises OnValueChanged when the colour changes.
  void SetColor(Rgba c);
  void SetColorWithoutNotify(Rgba c);
  float Hue() const { return h_; }
  float Saturation() const { return s_; }
  float Value() const { return v_; }
  // Components in 0..1 (clamped).
  void SetHsv(float h, float s, float v);

  // The two regions in the picker's own space (valid after a layout pass).
  UiRect SvArea() const;
  UiRect HueArea() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;

 private:
  enum class Region : std::uint8_t { None, Sv, Hue };
  void Pick(Vec2 screen);
  void SetFromHsv(bool notify);
  float h_ = 0, s_ = 0, v_ = 1;
  Rgba color_ = Rgba::White();
  Region dragging_ = Region::None;
  int pointer_ = kNoPointer;
};

}  // namespace eng
