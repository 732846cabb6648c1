#pragma once
// Small helpers attached to the character's animator: a component that raises a layer at
// start, and behaviours that content attaches to animator states by name.
#include "engine/core/Object.h"

namespace eng {
class Runtime;
}

namespace game {

// At start, sets the weight of animator layer `layer` to 1.
class SetAnimatorLayerTo1 : public eng::Component {
 public:
  int layer = 0;
  void Start() override;
};

// Names content uses for the behaviours below ("behaviours": ["KeepOnEndAnimation"]).
inline constexpr const char* kKeepOnEndAnimation = "KeepOnEndAnimation";
inline constexpr const char* kPlayMotionTime = "PlayMotionTime";

// Registers the character's state behaviours with the runtime's behaviour registry; the
// character template does it before any character's animator gets its controller.
void RegisterCharacterStateBehaviours(eng::Runtime& rt);

}  // namespace game
