/*
 * Sets pressed from two sources, pointer events and a key polled in Update, and also defines the
 * text field check that the key handling relies on.
 */
#include "game/Canvas/Buttons/ClickButton.h"

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiWorld.h"

namespace game {

bool KeysGoToTextField(eng::Runtime& rt) { return eng::UiWorld::Of(rt).WantsTextInput(); }

void ClickButton::Awake() {
  // A button already assigned is kept; the lookup only fills an empty reference.
  if (!b) b = GetComponent<eng::Button>();
}

void ClickButton::OnPointerDown(eng::PointerEventData&) { pressed = 1; }
void ClickButton::OnPointerUp(eng::PointerEventData&) { pressed = 0; }
void ClickButton::OnDisable() { pressed = 0; }

void ClickButton::Update() {
  if (key == eng::Key::None) return;
  const eng::Input& input = eng::Input::Of(GetRuntime());
  if (input.GetKeyDown(key) && pressed == 0 && !KeysGoToTextField(GetRuntime())) {
    pressed = 1;
    if (eng::Button* button = b.Get()) button->Press();
  } else if (input.GetKeyUp(key) && pressed == 1) {
    pressed = 0;
  }
}

}  // namespace game
