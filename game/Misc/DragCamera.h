#pragma once
// A screen region that turns the camera: a finger (or the mouse) pressed on it and dragged
// turns the view by the look sensitivity (the stored "sens", degrees per pixel, 0.3 unless
// the player set it): dragging right turns right, dragging up looks up. Each drag frame also
// tells the camera the player moved it (the chase view behind a vehicle waits 3 s).
//
// Only one pointer turns the view at a time, across every region of the runtime. A press
// becomes a drag once it has moved the UI's drag threshold (10 pixels): what it moved until
// then is applied at that moment, so nothing is lost. A right-button press released before
// that is a click: OnSecondaryClick (the HUD toggles aiming with it), so one button serves
// both gestures; a left mouse click is OnPrimaryClick (the HUD fires). Disabling the region (entering a vehicle, opening a screen) lets go of the
// pointer it holds, so the next press anywhere works.
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/ui/PointerEvents.h"

namespace game {

class DragCamera final : public eng::Component, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
 public:
  static constexpr float kDefaultSensitivity = 0.3f;

  // The pointer that drags the view now, in any region of the runtime (-1 when none).
  static int id() { return IdSlot().value; }

  bool pressed = false;  // this region holds the dragging pointer
  // A right-button click (pressed and released without dragging).
  eng::Event<> OnSecondaryClick;
  // A left-button mouse click (not a finger's tap) without dragging: the HUD fires with it.
  eng::Event<> OnPrimaryClick;

  // Degrees of turn per pixel of drag: the stored "sens" (0.3 when unset or not a number).
  float Sensitivity() const;
  // Whether the press has become a drag (it moved past the threshold).
  bool Dragging() const { return dragging_; }

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void Update() override;
  void OnDisable() override;

 private:
  struct Id {
    int value = -1;
  };
  static Id& IdSlot() { return eng::PerRuntime<Id, DragCamera>(); }
  void Release();
  // Turns the camera by a movement in pixels.
  void Turn(eng::Vec2 moved);

  eng::PointerButton button_ = eng::PointerButton::Left;
  eng::Vec2 travelled_;  // movement since the press, while it is not yet a drag
  bool dragging_ = false;
  std::int64_t pressFrame_ = -1;
};

}  // namespace game
