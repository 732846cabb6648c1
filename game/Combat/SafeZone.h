#pragma once
// A protected area of the world: a character whose horizontal distance (height ignored) to
// the zone is at most `radius` cannot be hurt and cannot hold a weapon. Zones keep
// themselves in a list of the runtime's zones while they exist.
#include <vector>

#include "engine/core/Object.h"

namespace game {

class SafeZone : public eng::Component {
 public:
  float radius = 5.0f;

  // Every safe zone of the current runtime, in creation order.
  static std::vector<eng::Ref<SafeZone>>& safezones();
  // Whether `position` lies in any zone (horizontal distance at most the zone's radius), or
  // at least `margin` inside one.
  static bool Contains(eng::Vec3 position, float margin = 0);

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace game
