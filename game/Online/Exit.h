#pragma once
// The in-room exit button's target: leaves the room the player is in.
#include "engine/core/Object.h"

namespace game {

class Exit final : public eng::Component {
 public:
  void ExitServer();
};

}  // namespace game
