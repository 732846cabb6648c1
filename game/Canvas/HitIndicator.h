#pragma once
// The marker at the crosshair that combat shows when a shot hits: it hides itself a moment
// after it was shown.
#include "engine/core/Object.h"

namespace game {

class HitIndicator : public eng::Component {
 public:
  float seconds = 0.25f;

  void OnEnable() override { shownAt_ = -1; }
  void Update() override;

 private:
  double shownAt_ = -1;
};

}  // namespace game
