#pragma once
// A screen button that stays down: each press flips `pressed` between 0 and 1.
#include "engine/ui/PointerEvents.h"
#include "game/Canvas/Buttons/BaseButton.h"

namespace game {

class ToggleBtn : public BaseButton, public eng::IPointerDownHandler {
 public:
  void OnPointerDown(eng::PointerEventData&) override { pressed = pressed == 0 ? 1.0f : 0.0f; }
};

}  // namespace game
