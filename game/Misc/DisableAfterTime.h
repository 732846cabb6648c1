#pragma once
// Switches its own object off `delay` seconds of game time after each time it was switched
// on (short-lived HUD flashes such as a hit marker).
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace game {

class DisableAfterTime : public eng::Component {
 public:
  float delay = 0.1f;

  void OnEnable() override;

 private:
  eng::Routine Disable();
};

}  // namespace game
