#pragma once
// The HUD button that takes the phone out or puts it away (the local player's HoldingPhone);
// the P key does the same.
#include "engine/core/Object.h"

namespace game {

class ActivateCellphone : public eng::Component {
 public:
  void ToggleCellphone();
  void Update() override;
};

}  // namespace game
