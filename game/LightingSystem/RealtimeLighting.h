#pragma once
// A real-time lamp as the local player's character drives it: the lamps sit in a grid of
// 50 x 50 metre cells, stay dark, and fade in (about 0.4 s) when the character comes within
// 15 m and out when it leaves. A lamp whose object is switched off (the night lights by
// day) is forced dark; switched on again, it fades to what was last asked of it.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "game/BASE/Vector2I.h"

namespace eng {
class Light;
}

namespace game {

class RealtimeLighting : public eng::Component {
 public:
  static constexpr float kFadeRate = 2.5f;  // of the way per second

  // Whether the lamp is meant to be lit (the last request).
  bool on = false;
  eng::Ref<eng::Light> l;
  float initialIntensity = 0;

  bool On() const { return on; }
  // A different value starts the fade toward it; the same value does nothing.
  void SetOn(bool value);
  // Starts the fade toward lit (true) or dark (false); does not change `on`.
  virtual void Fade(bool value);
  bool Fading() const { return static_cast<bool>(fade_); }

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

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

 private:
  eng::Routine FadeTo(float target);
  eng::RoutineHandle fade_;
};

}  // namespace game
