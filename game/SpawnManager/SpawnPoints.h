#pragma once
// Where a new character stands: the spawn point itself when it is free, else the nearest
// free place on rings round it, so characters joining together never stand inside each
// other. A place is free when no character stands within kSpawnClearance of it (on the
// ground plane) and nothing solid is there (`blocked`, a wall or a parked car).
#include <functional>
#include <vector>

#include "engine/core/Math.h"

namespace game {

inline constexpr float kSpawnClearance = 1.2f;  // metres between two characters' centres
inline constexpr float kSpawnRingStep = 1.4f;   // metres between rings
inline constexpr int kSpawnRings = 4;

// `facing`: the spawn point's rotation, so the places fan out in the same pattern whatever
// way it faces. When every place is taken, the spawn point itself.
eng::Vec3 FreeSpawnPosition(eng::Vec3 spawn, eng::Quat facing, const std::vector<eng::Vec3>& occupied,
                            const std::function<bool(eng::Vec3)>& blocked = {});

}  // namespace game
