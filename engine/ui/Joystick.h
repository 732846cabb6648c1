#pragma once
// The on-screen joystick: pressing and dragging inside its background moves a handle;
// the output is the handle's offset from the centre in -1..1 on each axis (length at most
// 1). It follows only the pointer that pressed it, so two fingers can drive two sticks,
// and returns to zero when that pointer is released or cancelled, or the stick is disabled.
#include "engine/core/Event.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace eng {

enum class JoystickAxes : std::uint8_t { Both, Horizontal, Vertical };

class Joystick final : public Component,
                       public IPointerDownHandler,
                       public IDragHandler,
                       public IPointerUpHandler,
                       public IInitializePotentialDragHandler {
 public:
  Ref<RectTransform> Background;  // when unset, the joystick's own rectangle
  Ref<RectTransform> Handle;      // moved to show the output (anchored at the centre)
  // How far the handle travels, as a fraction of the background's half size.
  float HandleRange = 1;
  // Outputs shorter than this (0..1) read as zero.
  float DeadZone = 0;
  JoystickAxes Axes = JoystickAxes::Both;

  Event<Vec2> OnValueChanged;

  Vec2 Direction() const { return output_; }
  float Horizontal() const { return output_.x; }
  float Vertical() const { return output_.y; }
  // The pointer holding it, or kNoPointer.
  int PointerId() const { return pointer_; }
  bool IsHeld() const { return pointer_ != kNoPointer; }

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnDisable() override;

  // Releases the stick as if its pointer was lifted.
  void Release();

 private:
  RectTransform* BackgroundRect() const;
  void Follow(Vec2 screen);
  void SetOutput(Vec2 v);
  int pointer_ = kNoPointer;
  Vec2 output_;
};

}  // namespace eng
