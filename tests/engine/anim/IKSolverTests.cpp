// The analytic solvers: two-bone reach, straight pointing when out of reach, aiming.
#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/IKSolvers.h"
#include "engine/core/Runtime.h"

namespace eng {
namespace {

using animtest::Near;

TEST(TwoBonePositions, ReachesWhatItCanAndPointsAtWhatItCannot) {
  struct Case {
    Vec3 target;
    bool reachable;
  };
  const Case cases[] = {{{1.5f, 0, 0}, true}, {{0.3f, 1.2f, 0.4f}, true}, {{0, 0, 2}, true},
                        {{5, 0, 0}, false},   {{0, -3, 4}, false}};
  const Vec3 root{0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target.x << "," << c.target.y << "," << c.target.z);
    const TwoBonePositions p = SolveTwoBonePositions(root, 1.0f, 1.0f, c.target, {0, 5, 5});
    EXPECT_EQ(p.reachable, c.reachable);
    EXPECT_NEAR((p.mid - root).Magnitude(), 1.0f, 1e-4f);  // bone lengths kept
    EXPECT_NEAR((p.tip - p.mid).Magnitude(), 1.0f, 1e-4f);
    if (c.reachable) {
      EXPECT_TRUE(Near(p.tip, c.target, 1e-4f));
    } else {
      // Straight, along the line to the target, as far as the limb goes.
      EXPECT_TRUE(Near(p.tip, c.target.Normalized() * 2.0f, 1e-4f));
      EXPECT_TRUE(Near(p.mid, c.target.Normalized() * 1.0f, 1e-4f));
    }
  }
}

TEST(TwoBonePositions, BendsTowardsThePole) {
  const TwoBonePositions up = SolveTwoBonePositions({0, 0, 0}, 1, 1, {1.5f, 0, 0}, {0.5f, 3, 0});
  const TwoBonePositions down = SolveTwoBonePositions({0, 0, 0}, 1, 1, {1.5f, 0, 0}, {0.5f, -3, 0});
  EXPECT_GT(up.mid.y, 0.5f);
  EXPECT_LT(down.mid.y, -0.5f);
  // Too close: folded as far as the bones allow, never through the root.
  const TwoBonePositions close = SolveTwoBonePositions({0, 0, 0}, 1, 0.6f, {0.1f, 0, 0}, {0, 1, 0});
  EXPECT_FALSE(close.reachable);
  EXPECT_NEAR(close.tip.Magnitude(), 0.4f, 1e-4f);
}

struct ArmFixture : ::testing::Test {
  Runtime rt;
  Transform *root = nullptr, *mid = nullptr, *tip = nullptr;
  void SetUp() override {
    GameObject& a = rt.CreateObject("Arm");
    a.GetTransform().SetPosition({0, 1.5f, 0});
    GameObject& b = rt.CreateObject("ForeArm", &a.GetTransform());
    b.GetTransform().SetLocalPosition({-0.3f, 0, 0});
    GameObject& c = rt.CreateObject("Hand", &b.GetTransform());
    c.GetTransform().SetLocalPosition({-0.25f, 0, 0});
    root = &a.GetTransform();
    mid = &b.GetTransform();
    tip = &c.GetTransform();
  }
};

TEST_F(ArmFixture, TwoBoneIKPutsTheHandOnAReachableTarget) {
  TwoBoneIKGoal goal;
  goal.targetPosition = {-0.2f, 1.3f, 0.3f};
  goal.targetRotation = Quat::Euler(0, 90, 0);
  goal.rotationWeight = 1;
  goal.hasHint = true;
  goal.hintPosition = {-0.3f, 1.0f, -0.5f};
  SolveTwoBoneIK(*root, *mid, *tip, goal);
  EXPECT_TRUE(Near(tip->Position(), goal.targetPosition));
  EXPECT_TRUE(Near(tip->Rotation(), goal.targetRotation));
  EXPECT_NEAR((mid->Position() - root->Position()).Magnitude(), 0.3f, 1e-4f);
  // The elbow went the hint's way (behind), not forward.
  EXPECT_LT(mid->Position().z, 0.15f);

  // Half the weight lands half way between where the hand was and the target.
  SetUp();
  const Vec3 before = tip->Position();
  goal.positionWeight = 0.5f;
  goal.rotationWeight = 0;
  SolveTwoBoneIK(*root, *mid, *tip, goal);
  EXPECT_TRUE(Near(tip->Position(), Vec3::Lerp(before, goal.targetPosition, 0.5f)));
}

TEST_F(ArmFixture, TwoBoneIKStretchesTowardsAnUnreachableTarget) {
  TwoBoneIKGoal goal;
  goal.targetPosition = {2, 3, 1};
  SolveTwoBoneIK(*root, *mid, *tip, goal);
  const Vec3 dir = (goal.targetPosition - root->Position()).Normalized();
  EXPECT_TRUE(Near(tip->Position(), root->Position() + dir * 0.55f));
  EXPECT_TRUE(Near(mid->Position(), root->Position() + dir * 0.3f));
}

TEST(AimRotation, PointsTheAimAxisAndKeepsTheUpAxisUpright) {
  const Quat start = Quat::Euler(10, 70, -30);
  for (Vec3 dir : {Vec3{1, 0, 0}, Vec3{0.2f, 0.5f, -1}, Vec3{-1, -0.3f, 0.1f}}) {
    const Quat q = AimRotation(start, Vec3::Forward(), dir, Vec3::Up(), Vec3::Up());
    EXPECT_TRUE(Near(q * Vec3::Forward(), dir.Normalized(), 1e-4f));
    // No roll: the bone's right axis stays level.
    EXPECT_NEAR((q * Vec3::Right()).y, 0.0f, 1e-4f);
  }
  // A cone limit stops it short.
  const Quat limited = AimRotation(Quat::Identity(), Vec3::Forward(), {1, 0, 0}, Vec3::Up(), Vec3::Up(), 30);
  EXPECT_NEAR(Vec3::Angle(limited * Vec3::Forward(), Vec3::Forward()), 30.0f, 1e-2f);
}

}  // namespace
}  // namespace eng
