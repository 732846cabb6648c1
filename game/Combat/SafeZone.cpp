#include "game/Combat/SafeZone.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace game {

std::vector<eng::Ref<SafeZone>>& SafeZone::safezones() {
  struct Tag {};
  return eng::PerRuntime<std::vector<eng::Ref<SafeZone>>, Tag>();
}

bool SafeZone::Contains(eng::Vec3 position, float margin) {
  for (const auto& ref : safezones()) {
    const SafeZone* zone = ref.Get();
    if (!zone || zone->IsDestroying()) continue;
    const eng::Vec3 c = zone->GetTransform().Position();
    const float dx = position.x - c.x, dz = position.z - c.z;
    const float r = zone->radius - margin;
    if (r >= 0 && dx * dx + dz * dz <= r * r) return true;
  }
  return false;
}

void SafeZone::Awake() { safezones().emplace_back(this); }

// Only this zone leaves the list: zones of one scene go away together, but a zone removed on
// its own must not switch the others off.
void SafeZone::OnDestroy() {
  std::erase_if(safezones(), [this](const eng::Ref<SafeZone>& r) { return !r || r.Get() == this; });
}

}  // namespace game
