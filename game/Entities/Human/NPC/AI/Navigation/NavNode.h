#pragma once
// A point of a pedestrian loop. Loops hold their nodes by shared handle, so one node may
// belong to two loops (where they meet).
#include "engine/core/Math.h"

namespace game {

class NavNode {
 public:
  explicit NavNode(eng::Vec3 p) : position(p) {}
  eng::Vec3 position;
};

}  // namespace game
