#pragma once
// A collider of a character's body that can be shot (one per ragdoll body). The shooter
// multiplies the weapon's damage by the region's multiplier. A hitbox always lies under the
// EntityController it belongs to.
#include "engine/core/Object.h"

namespace game {

class Hitbox : public eng::Component {
 public:
  float damageMultiplier = 1.0f;
};

}  // namespace game
