#pragma once
// Menu scene utilities bound to its buttons.
#include "engine/core/Object.h"
#include "game/Online/GameConfig.h"

namespace game {

class MenuManager final : public eng::Component {
 public:
  // An offline room in this mode.
  void CreateServerLocal(GameMode mode);
  void ExitApplication();
};

}  // namespace game
