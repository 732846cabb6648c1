#pragma once
// The rig targets a seated character's body follows (set on each seat's template).
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace game {

struct CharacterIKTargets {
  eng::Ref<eng::Transform> Head, Hips, Chest, RightLeg, LeftLeg, RightKnee, LeftKnee, RightArm, LeftArm;
};

}  // namespace game
