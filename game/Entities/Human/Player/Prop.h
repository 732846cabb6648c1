#pragma once
// A prop a character can hold: its visual template and where it sits in the hand.
#include <string>

#include "engine/core/Math.h"

namespace game {

struct Prop {
  std::string propVisual;       // object template
  eng::Vec3 positionOffset;     // local position in the hand
  eng::Vec3 rotationOffset;     // local rotation, Euler degrees
};

}  // namespace game
