#pragma once
// A spinner: turns its object about the screen normal (z) by `speed` degrees per second.
#include "engine/core/Object.h"

namespace game {

class RotateFixedAmount : public eng::Component {
 public:
  float speed = -180;

  void Update() override;
};

}  // namespace game
