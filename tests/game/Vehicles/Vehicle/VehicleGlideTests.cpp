// The glide of a vehicle someone else drives: one update to the next over a tick, carried on
// a little when an update is late, a jump taken at once.
#include <gtest/gtest.h>

#include "game/Vehicles/Vehicle/VehicleGlide.h"

namespace game::test {
namespace {

constexpr float kTick = 1.0f / 30;

VehicleInfo At(float z, float speed = 30) { return VehicleInfo(speed, {0, 0, z}, {0, 0, 0, 1}); }

TEST(VehicleGlide, OnASteadyLinkEachUpdateIsGlidedToOverATick) {
  VehicleGlide g;
  eng::Vec3 p;
  eng::Quat r;
  EXPECT_FALSE(g.Advance(0.01f, kTick, p, r));
  double now = 0;
  g.Push(At(0), now, kTick);
  for (int i = 1; i <= 10; ++i) {
    now += kTick;
    g.Push(At(static_cast<float>(i)), now, kTick);
    // Half a tick on, half way from the one before to this one; a tick on, at this one.
    ASSERT_TRUE(g.Advance(kTick / 2, kTick, p, r));
    EXPECT_NEAR(p.z, i - 0.5f, 0.05f);
    ASSERT_TRUE(g.Advance(kTick / 2, kTick, p, r));
    EXPECT_NEAR(p.z, static_cast<float>(i), 0.05f);
  }
  EXPECT_NEAR(g.DelayTicks(), 1, 0.01f);
}

TEST(VehicleGlide, OutOfUpdatesItCarriesOnTwoTicksThenWaits) {
  VehicleGlide g;
  eng::Vec3 p;
  eng::Quat r;
  g.Push(At(0, 30), 0, kTick);
  g.Push(At(1, 30), kTick, kTick);
  g.Advance(kTick, kTick, p, r);
  EXPECT_NEAR(p.z, 1, 0.01f);
  // No more updates: on at 30 m/s for two ticks (2 m), then held there.
  for (int i = 0; i < 10; ++i) g.Advance(kTick, kTick, p, r);
  EXPECT_NEAR(p.z, 1 + 30 * 2 * kTick, 0.05f);
}

TEST(VehicleGlide, AJumpIsTakenAtOnceAndUnevenArrivalsLengthenTheDelay) {
  VehicleGlide g;
  eng::Vec3 p;
  eng::Quat r;
  g.Push(At(0), 0, kTick);
  g.Push(At(1), kTick, kTick);
  g.Advance(kTick, kTick, p, r);
  g.Push(At(500), 2 * kTick, kTick);  // a teleport
  ASSERT_TRUE(g.Advance(0.001f, kTick, p, r));
  EXPECT_NEAR(p.z, 500, 0.1f);
  // Updates in bursts: the playback lags more, so it never runs dry between bursts.
  VehicleGlide u;
  double now = 0;
  for (int i = 0; i < 60; ++i) {
    now += i % 2 ? 0.2 * kTick : 1.8 * kTick;
    u.Push(At(static_cast<float>(i)), now, kTick);
  }
  EXPECT_GT(u.DelayTicks(), 2);
  EXPECT_LE(u.DelayTicks(), 4);
}

}  // namespace
}  // namespace game::test
