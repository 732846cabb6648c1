#pragma once
// A real-time lamp as the local player's character drives it: the lamps sit in a grid of
// 50 x 50 metre cells and are faded in near the player. The lamp (its light, its fade and
// its registration in the grid) implements it.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "game/BASE/Vector2I.h"

namespace game {

class RealtimeLighting : public eng::Component {
 public:
  // Whether the lamp is meant to be lit (the last request).
  bool on = false;

  // Starts the fade toward lit (true) or dark (false); does not change `on`.
  virtual void Fade(bool value) = 0;

  using Grid = std::unordered_map<Vector2I, std::vector<eng::Ref<RealtimeLighting>>>;
  // The lamps of the current runtime by grid cell.
  static Grid& lights() {
    struct Tag {};
    return eng::PerRuntime<Grid, Tag>();
  }
  // The cell of a position: integer parts of x / 50 and z / 50, cut toward zero.
  static Vector2I CellOf(eng::Vec3 p) {
    return {static_cast<std::int32_t>(std::trunc(p.x)) / 50, static_cast<std::int32_t>(std::trunc(p.z)) / 50};
  }
};

}  // namespace game
