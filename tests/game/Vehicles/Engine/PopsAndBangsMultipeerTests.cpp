// Exhaust pops: the odds at the limiter and when lifting off, and the owner's pops shown
// (flame and sound) on every peer.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Engine/PopsAndBangs.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

TEST(PopsAndBangsOddsTest, FollowTheFormula) {
  // A cold engine sits at 20 degrees: 1 in 55 (the formula), not the round 1 in 60.
  struct Case {
    float temperature;
    int odds;
  } cases[] = {{0, 60}, {20, 55}, {70, 40}, {105, 30}, {std::nanf(""), 60}, {1e6f, 2}};
  for (const Case& c : cases) EXPECT_EQ(PopsAndBangs::LimiterOdds(c.temperature), c.odds) << c.temperature;
  // Coasting at 5000 rpm, idle 800, limit 7000: r in [2400, 7000] bangs below 2500.
  EXPECT_NEAR(PopsAndBangsCar::LiftOffChance(5000, 800, 7000), 100.0f / 4600.0f, 1e-6f);
  EXPECT_EQ(PopsAndBangsCar::LiftOffChance(4000, 800, 7000), 0.0f);
  EXPECT_EQ(PopsAndBangsCar::LiftOffChance(5000, 800, 2000), 0.0f);
}

class PopsTest : public VehicleRoom {};

TEST_F(PopsTest, TheOwnersLimiterPopsAreSeenByEveryone) {
  StartRoom(1);
  const std::uint64_t id = SpawnCar("Jequitiba", Client(1).Id(), {0, 0, -200});
  Settle();
  Car* mine = CarOn(Client(1), id);
  PopsAndBangs* owner = Client(1).Find<PopsAndBangs>(id);
  PopsAndBangs* seen = Host().Find<PopsAndBangs>(id);
  ASSERT_TRUE(owner && seen && mine->engine);
  // Below the limiter: never.
  StepSeconds(3);
  EXPECT_EQ(seen->popCount, 0);
  // Held at the limiter with a hot engine: about one pop in 40 steps (50 steps a second).
  int shown = 0;
  for (int f = 0; f < 60 * 20; ++f) {
    RoomTest::On(Client(1), [&] {
      mine->engine->EngineRPM = mine->engine->MaxRPM;
      mine->engine->EngineTemperature = 70.0f;
    });
    Step();
    if (seen->visual->ActiveSelf()) ++shown;
  }
  Settle();
  // 1000 steps: 25 expected; well inside 10..45 unless the odds are wrong.
  EXPECT_GT(seen->popCount, 10);
  EXPECT_LT(seen->popCount, 45);
  EXPECT_EQ(seen->popCount, owner->popCount);
  EXPECT_GT(shown, 0);                      // the flame shows...
  EXPECT_LT(shown, seen->popCount * 6);      // ...for about 0.05 s each time
  EXPECT_FALSE(seen->visual->ActiveSelf());
}

}  // namespace
}  // namespace game::test
