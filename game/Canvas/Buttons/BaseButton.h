#pragma once
// A HUD button that reports whether it is held: `pressed` is 0 or 1, read as an analog input
// by the driving controls. Subclasses say how a finger, the mouse or a keyboard key press it.
#include "engine/core/Object.h"

namespace game {

class BaseButton : public eng::Component {
 public:
  float pressed = 0;
};

// Whether the keyboard belongs to a text field this frame (keys then type, they press no
// button).
bool KeysGoToTextField(eng::Runtime& rt);

}  // namespace game
