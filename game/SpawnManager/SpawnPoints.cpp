/*
 * Tries the spawn point first, then the places of each ring from the innermost outwards, and
 * returns the first that passes both the clearance test and the caller's `blocked` test.
 */
#include "game/SpawnManager/SpawnPoints.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
bool Clear(eng::Vec3 p, const std::vector<eng::Vec3>& occupied) {
  for (const eng::Vec3& o : occupied) {
    const float dx = o.x - p.x, dz = o.z - p.z;
    if (dx * dx + dz * dz < kSpawnClearance * kSpawnClearance) return false;
  }
  return true;
}
}  // namespace

eng::Vec3 FreeSpawnPosition(eng::Vec3 spawn, eng::Quat facing, const std::vector<eng::Vec3>& occupied,
                            const std::function<bool(eng::Vec3)>& blocked) {
  // `blocked` is optional: it is checked for being set first, since calling an empty std::function
  // throws.
  auto free = [&](eng::Vec3 p) { return Clear(p, occupied) && !(blocked && blocked(p)); };
  if (free(spawn)) return spawn;
  for (int ring = 1; ring <= kSpawnRings; ++ring) {
    const float radius = kSpawnRingStep * static_cast<float>(ring);
    // As many places as fit the ring at the clearance, from the spawn point's right round.
    const int places = std::max(6, static_cast<int>(2 * eng::kPi * radius / kSpawnClearance));
    // Ring 1 has radius 1.4, so 2 * pi * 1.4 / 1.2 = 7.3 gives 7 places; ring 4, at 5.6, gives 29.
    for (int k = 0; k < places; ++k) {
      const float a = 2 * eng::kPi * static_cast<float>(k) / static_cast<float>(places);
      const eng::Vec3 offset = facing * eng::Vec3(std::cos(a) * radius, 0, std::sin(a) * radius);
      const eng::Vec3 p = spawn + offset;
      if (free(p)) return p;
    }
  }
  return spawn;
}

}  // namespace game
