// The motorcycle's pieces that need no physics: the replicated record's blend and rule, the
// heading of a frame lying on its side, the lean target, the gears, and the trick list's
// checked index.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSettings.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSync.h"
#include "game/Vehicles/Vehicle/Motorcycle/TricksSystem/TricksController.h"

namespace game {
namespace {

float Wrapped(float a) { return eng::Repeat(a, 360.0f); }

TEST(MotorcycleSync, WheelSpinBlendsAlongTheShorterArcAndNeverOvershoots) {
  const struct {
    float from, to, t, expected;
  } cases[] = {
      {350, 10, 0.5f, 0},     // across 360: forwards, not back through 180
      {10, 350, 0.5f, 0},     // and backwards the same way
      {90, 180, 0.5f, 135},   // an ordinary step
      {350, 10, 1.5f, 10},    // a long frame lands on the new value, never past it
      {350, 10, -1.0f, 350},  // nor before the old one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " at " << c.t);
    EXPECT_NEAR(Wrapped(BlendAngle(c.from, c.to, c.t)), Wrapped(c.expected), 1e-3f);
  }
  // Every step of a blend across 360 moves the same way: no flick back once per turn.
  const MotorcycleSync a{355, 355, 0, 0, 0.1f}, b{5, 5, 0, 0, 0.2f};
  float last = BlendSync(a, b, 0).rWheelRotation;
  for (int i = 1; i <= 10; ++i) {
    const MotorcycleSync s = BlendSync(a, b, i / 10.0f);
    EXPECT_NEAR(eng::DeltaAngle(last, s.rWheelRotation), 1.0f, 1e-3f) << i;
    last = s.rWheelRotation;
  }
  EXPECT_FLOAT_EQ(BlendSync(a, b, 3).mudguardPosition, 0.2f);
}

TEST(MotorcycleSync, TheServerRefusesWhatNoHonestOwnerWrites) {
  EXPECT_TRUE((MotorcycleSync{180, 359, 12, 340, 0.3f}.Plausible()));
  EXPECT_FALSE((MotorcycleSync{NAN, 0, 0, 0, 0}.Plausible()));
  EXPECT_FALSE((MotorcycleSync{0, 1e9f, 0, 0, 0}.Plausible()));
  EXPECT_FALSE((MotorcycleSync{0, 0, 0, 0, 50}.Plausible()));
  EXPECT_FALSE((MotorcycleSync{0, 0, 0, INFINITY, 0}.Plausible()));
}

TEST(Motorcycle, AFrameOnItsSideKeepsTheLastGoodHeading) {
  const eng::Vec3 last = eng::Vec3{1, 0, 1}.Normalized();
  // Upright, facing +Z: the right axis is +X.
  const eng::Vec3 f = Motorcycle::HeadingFromRight(eng::Vec3::Right(), last);
  EXPECT_NEAR(f.x, 0, 1e-5f);
  EXPECT_NEAR(f.z, 1, 1e-5f);
  // Leaning, the flattened right axis still gives the heading.
  const eng::Vec3 leaning = Motorcycle::HeadingFromRight(eng::Vec3{0.5f, -0.86f, 0}, last);
  EXPECT_NEAR(leaning.z, 1, 1e-5f);
  // On its side the right axis points up: nothing to flatten, the last heading stays.
  for (const eng::Vec3 right : {eng::Vec3::Up(), eng::Vec3::Down(), eng::Vec3{1e-7f, 1, 0}}) {
    const eng::Vec3 kept = Motorcycle::HeadingFromRight(right, last);
    EXPECT_FLOAT_EQ(kept.x, last.x);
    EXPECT_FLOAT_EQ(kept.z, last.z);
  }
}

TEST(Motorcycle, TheLeanGrowsWithSpeedAndFadesAtVeryHighSpeed) {
  Motorcycle m;
  m.LeanCurve = eng::Curve::Linear(-1, 30, 1, -30);
  EXPECT_FLOAT_EQ(m.LeanTarget(1, 0), 0);                // no lean at a standstill
  EXPECT_NEAR(m.LeanTarget(1, 1), 15 / std::pow(2.0f, 0.02f), 1e-3f);  // half at 1 m/s
  EXPECT_NEAR(m.LeanTarget(1, 2), 30 / std::pow(2.0f, 0.04f), 1e-3f);  // full from 2 m/s
  EXPECT_NEAR(m.LeanTarget(1, 50), 15, 1e-3f);           // halved at 50 m/s
  EXPECT_NEAR(m.LeanTarget(-1, 10), -m.LeanTarget(1, 10), 1e-4f);
}

TEST(MotorcycleGears, EachGearPushesLessThanTheOneBelowAndNothingPastTheCut) {
  MotorcycleEngineSettings e;
  e.maxRPM = 9000;
  e.crankTorque = {{1000, 7}, {6500, 10}, {9000, 8}};
  e.ratios = {2.6f, 1.75f, 1.3f};
  const auto gears = MakeMotorcycleGears(e);
  ASSERT_EQ(gears.size(), 3u);
  EXPECT_NEAR(gears[0].torque.Evaluate(6500), 1, 1e-4f);  // first gear's peak is Torque
  EXPECT_NEAR(gears[1].torque.Evaluate(6500), 1.75f / 2.6f, 1e-4f);
  EXPECT_LT(gears[2].torque.Evaluate(6500), gears[1].torque.Evaluate(6500));
  EXPECT_NEAR(gears[0].torque.Evaluate(9150), 0, 1e-4f);  // the fuel is cut past MaxRPM
}

TEST(TricksController, AnIndexFromThePeerOrTheListIsChecked) {
  TricksController t;
  t.tricks = DefaultTricks();
  ASSERT_GE(t.tricks.size(), 2u);
  EXPECT_EQ(t.TrickAt(-1), nullptr);
  EXPECT_EQ(t.TrickAt(static_cast<int>(t.tricks.size())), nullptr);
  EXPECT_EQ(t.TrickAt(-32768), nullptr);
  EXPECT_EQ(t.TrickAt(32767), nullptr);
  EXPECT_EQ(t.TrickAt(1), &t.tricks[1]);
}

}  // namespace
}  // namespace game
