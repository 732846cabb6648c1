#pragma once
// A HUD button held like a pedal: `pressed` reads 1 while a finger or the mouse holds it down,
// or while one of its keys is held, and 0 otherwise.
#include <vector>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"

namespace game {

class HoldButton : public eng::Component {
 public:
  std::vector<eng::Key> keys;

  float pressed() const;
};

}  // namespace game
