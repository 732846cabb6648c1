#pragma once
// Shows or hides `obj` by its own flag: applied at start, flipped by Toggle() (a button).
#include "engine/core/Object.h"

namespace game {

class ToggleObject : public eng::Component {
 public:
  bool active = false;
  eng::Ref<eng::GameObject> obj;

  void Toggle();
  void Start() override;

 private:
  void Apply();
};

}  // namespace game
