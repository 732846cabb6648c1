#pragma once
// A screen button mirrored by a keyboard key: held (pressed = 1) while a pointer holds it
// down, 0 when it is released or the button is disabled. The key presses it too: going down
// while the button is not held sets pressed and clicks the button on the same object (b);
// going up releases it. Keys typed into a text field press nothing.
#include "engine/core/Object.h"
#include "engine/input/Keys.h"
#include "engine/ui/PointerEvents.h"
#include "game/Canvas/Buttons/BaseButton.h"

namespace eng {
class Button;
}

namespace game {

class ClickButton : public BaseButton, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
 public:
  eng::Key key = eng::Key::None;
  eng::Ref<eng::Button> b;

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void Awake() override;
  void OnDisable() override;
  void Update() override;
};

}  // namespace game
