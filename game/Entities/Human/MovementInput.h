#pragma once
// What steers a character, held by its Human. Shared by reference: whoever holds the object
// the Human points at (the on-foot screen, an NPC's AI, a boarding walk) steers the character.
#include "engine/core/Math.h"

namespace game {

struct MovementInput {
  // The horizontal direction looked in, as the world's (x, z); normalised or (0, 0).
  eng::Vec2 lookingAt;
  // The stick: x to the right, y forward, relative to lookingAt; about -1..1 each.
  eng::Vec2 walkDirection;
  bool running = false;
};

}  // namespace game
