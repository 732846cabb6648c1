// Where new characters stand: never inside another character or a wall.
#include <gtest/gtest.h>

#include <cmath>

#include "game/SpawnManager/SpawnPoints.h"

using namespace game;

namespace {
float Flat(eng::Vec3 a, eng::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
}  // namespace

TEST(SpawnPoints, EachNewCharacterTakesTheNearestFreePlaceAndNeverAnOccupiedOne) {
  const eng::Vec3 spawn{10, 2, -5};
  const eng::Quat facing = eng::Quat::Euler(0, 37, 0);
  std::vector<eng::Vec3> standing;
  // Twenty characters joining one after the other.
  for (int i = 0; i < 20; ++i) {
    const eng::Vec3 p = FreeSpawnPosition(spawn, facing, standing);
    if (i == 0) {
      EXPECT_LT(Flat(p, spawn), 1e-4f) << "the first stands on the spawn point";
    }
    EXPECT_FLOAT_EQ(p.y, spawn.y);
    EXPECT_LE(Flat(p, spawn), kSpawnRingStep * kSpawnRings + 1e-3f);
    for (const eng::Vec3& o : standing) EXPECT_GE(Flat(p, o), kSpawnClearance - 1e-3f) << "character " << i;
    standing.push_back(p);
  }
  // The second one stands beside the first, at the first ring.
  EXPECT_NEAR(Flat(standing[1], spawn), kSpawnRingStep, 1e-3f);
  // A character who walked away frees the spawn point again.
  standing.erase(standing.begin());
  EXPECT_LT(Flat(FreeSpawnPosition(spawn, facing, standing), spawn), 1e-4f);
}

TEST(SpawnPoints, SolidPlacesAreSkippedAndAFullAreaFallsBackToTheSpawnPoint) {
  const eng::Vec3 spawn{0, 0, 0};
  // A wall along x >= 0.5: every place on that side is taken by it.
  auto wall = [](eng::Vec3 p) { return p.x >= 0.5f; };
  std::vector<eng::Vec3> standing{spawn};
  for (int i = 0; i < 5; ++i) {
    const eng::Vec3 p = FreeSpawnPosition(spawn, eng::Quat::Identity(), standing, wall);
    EXPECT_LT(p.x, 0.5f) << "character " << i;
    for (const eng::Vec3& o : standing) EXPECT_GE(Flat(p, o), kSpawnClearance - 1e-3f);
    standing.push_back(p);
  }
  auto everywhere = [](eng::Vec3) { return true; };
  const eng::Vec3 p = FreeSpawnPosition(spawn, eng::Quat::Identity(), {}, everywhere);
  EXPECT_LT(Flat(p, spawn), 1e-4f);
}
