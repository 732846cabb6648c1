#pragma once
// A loading screen's sign of life: turns its element steadily in real time, so a frozen
// frame shows at once (and a moving one tells the player the game is still working).
#include "engine/core/Object.h"

namespace game {

class LoadingSpinner final : public eng::Component {
 public:
  float DegreesPerSecond = -240;  // clockwise

  void Update() override;
};

}  // namespace game
