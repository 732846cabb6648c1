#pragma once
// Choosing to die: the HUD's respawn button and the phone's "Suicide" set the local
// player's health to 0 (no protection stops it), which leads through the death screen and
// revival at the spawn point. While already dead it changes nothing.
#include "engine/core/Object.h"

namespace game {

class Respawn : public eng::Component {
 public:
  // The button's action (also what the phone's Suicide calls).
  static void RespawnPlayer();
};

}  // namespace game
