/*
 * Checks vector, quaternion, scalar, damping and colour functions, and their JSON forms, against
 * hand-worked results and general properties. Most tests fill a table of named cases and loop over
 * it, so a failure reports which case broke. The small helpers at the top compare with a tolerance
 * and reject NaN and infinity; rotations are compared by angle, because a quaternion and its
 * negation mean the same thing. Round trips such as Euler angles, HSV and JSON are tested by
 * converting back and comparing with the start. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/MathJson.h"

namespace eng {
namespace {

// One overload per type, so the tables below can ask the same question of each; a single NaN or
// infinite component makes the answer false.
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

::testing::AssertionResult VecNear(Vec3 actual, Vec3 expected, float tol = 1e-5f) {
  // The tolerance limits the length of the difference vector, not each component separately.
  if (Finite(actual) && Vec3::Distance(actual, expected) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Two quaternions describe the same rotation when they are equal up to sign.
::testing::AssertionResult SameRotation(Quat a, Quat b, float tolDegrees = 1e-3f) {
  const float angle = Quat::Angle(a, b);
  // The components are checked as well as the angle, so a result is not accepted on its angle
  // alone.
  if (Finite(a) && Finite(b) && angle <= tolDegrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees: (" << a.x << ", " << a.y << ", "
                                       << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", "
                                       << b.w << ")";
}

// The dot product is the squared length, so a limit of 1e-5 here allows an error of about 5e-6 in
// the length itself.
bool IsUnit(Quat q) { return std::fabs(Quat::Dot(q, q) - 1.0f) < 1e-5f; }

// ---- Axis conventions -----------------------------------------------------------------

TEST(MathQuat, AxisConventionsAreLeftHandedYUpZForward) {
  // Rotating "in" by "q" must give "out".
  struct Case {
    const char* name;
    Quat q;
    Vec3 in, out;
  };
  // Combined cases can be followed one axis at a time: Euler(90, 90, 0) first pitches up to
  // forward, then yaws forward to right.
  const Case cases[] = {
      {"yaw right", Quat::Euler(0, 90, 0), Vec3::Forward(), Vec3::Right()},
      {"pitch down", Quat::Euler(90, 0, 0), Vec3::Forward(), Vec3::Down()},
      {"pitch up", Quat::Euler(-90, 0, 0), Vec3::Forward(), Vec3::Up()},
      {"roll", Quat::Euler(0, 0, 90), Vec3::Right(), Vec3::Up()},
      {"yaw about up", Quat::AngleAxis(90, Vec3::Up()), Vec3::Forward(), Vec3::Right()},
      {"yaw left", Quat::AngleAxis(-90, Vec3::Up()), Vec3::Forward(), Vec3::Left()},
      {"look right", Quat::LookRotation(Vec3::Right()), Vec3::Forward(), Vec3::Right()},
      {"look right keeps up", Quat::LookRotation(Vec3::Right()), Vec3::Up(), Vec3::Up()},
      {"look back", Quat::LookRotation(Vec3::Back()), Vec3::Right(), Vec3::Left()},
      // Order: z first, then x, then y. With x before z, right would end as up.
      {"z then x", Quat::Euler(90, 0, 90), Vec3::Right(), Vec3::Forward()},
      {"x then y", Quat::Euler(90, 90, 0), Vec3::Up(), Vec3::Right()},
      {"z then y", Quat::Euler(0, 90, 90), Vec3::Forward(), Vec3::Right()},
  };
  for (const Case& c : cases) EXPECT_TRUE(VecNear(c.q * c.in, c.out)) << c.name;
}

// In a product the rightmost rotation acts first, so y * x * z turns about z, then x, then y. The
// angles include a pitch close to the pole and values beyond 180.
TEST(MathQuat, EulerComposesYThenXThenZ) {
  const float angles[][3] = {{10, 20, 30}, {-45, 170, 60}, {89, -90, 5}, {200, 33, -120}};
  for (const auto& a : angles) {
    const Quat composed = Quat::Euler(0, a[1], 0) * Quat::Euler(a[0], 0, 0) * Quat::Euler(0, 0, a[2]);
    EXPECT_TRUE(SameRotation(Quat::Euler(a[0], a[1], a[2]), composed)) << a[0] << " " << a[1] << " " << a[2];
  }
}

TEST(MathQuat, EulerAnglesRoundTripOverGridIncludingPoles) {
  // Pitches of 90, -90 and 270 are poles, where yaw and roll turn about the same axis and cannot
  // be told apart. The values just beside them test the changeover, and those past 90 have a
  // second spelling with a smaller pitch.
  const float xs[] = {-90, -89.999f, -89.9f, -60, -1, 0, 0.001f, 30, 45, 89.9f, 89.999f, 90, 135, 180, 270, 300};
  const float ys[] = {0, 15, 90, 179.5f, 180, -90, 359};
  const float zs[] = {0, 30, -30, 90, 180, 270};
  for (float x : xs) {
    for (float y : ys) {
      for (float z : zs) {
        const Quat q = Quat::Euler(x, y, z);
        const Vec3 e = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
          EXPECT_GE(e[i], 0.0f);
          // Strictly below 360: a full turn has to come back as 0.
          EXPECT_LT(e[i], 360.0f);
        }
        // Compares rotations and not angles, because at a pole many yaw and roll pairs describe
        // the same rotation.
        EXPECT_TRUE(SameRotation(Quat::Euler(e), q, 2e-3f)) << x << " " << y << " " << z;
        // Away from the poles the angles themselves come back (modulo 360).
        if (std::fabs(x) < 89.0f) {
          // DeltaAngle removes whole turns: a pitch of -60 comes back as 300, and the difference
          // is 0. Pitches such as 135 are left out by the condition above, since (135, y, z) is
          // the same rotation as (45, y + 180, z + 180).
          EXPECT_NEAR(DeltaAngle(e.x, x), 0.0f, 1e-3f) << x << " " << y << " " << z;
          EXPECT_NEAR(DeltaAngle(e.y, y), 0.0f, 1e-3f) << x << " " << y << " " << z;
          EXPECT_NEAR(DeltaAngle(e.z, z), 0.0f, 1e-3f) << x << " " << y << " " << z;
        }
      }
    }
  }
}

TEST(MathQuat, EulerAnglesRoundTripForRandomAndUnnormalisedRotations) {
  // A fixed seed repeats the same sequence on each run, so a failing index can be looked at again.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (int i = 0; i < 500; ++i) {
    // Four independent values in -1 to 1, so the length is rarely 1 even before the scaling below.
    const Quat raw{d(rng), d(rng), d(rng), d(rng)};
    const float scale = (i % 3 == 0) ? 3.0f : 1.0f;  // EulerAngles must not care about length
    const Quat q = Quat::Normalize(raw);
    // Scaling all four components by the same positive factor changes the length but not the
    // rotation, so the expected result is still q.
    const Quat scaled{raw.x * scale, raw.y * scale, raw.z * scale, raw.w * scale};
    EXPECT_TRUE(SameRotation(Quat::Euler(scaled.EulerAngles()), q, 2e-3f)) << i;
  }
}

// ---- Degenerate input -----------------------------------------------------------------

TEST(MathDegenerate, ZeroVectorsAndAxesNeverGiveNaN) {
  const Vec3 zero = Vec3::Zero();
  const Vec3 v{3, -4, 12};
  // Shared by the SmoothDamp cases below. The table's entries are evaluated in order, so each one
  // starts with the velocity the one before it left behind.
  float vel = 0;
  Vec3 vel3 = Vec3::Zero();
  struct Case {
    const char* name;
    bool finite;
  };
  // The calls run while this table is being built, and just the verdicts are stored. Within a
  // SmoothDamp entry the call stands left of the && so that the velocity is inspected after it was
  // written.
  const Case cases[] = {
      {"Normalized", Finite(zero.Normalized())},
      {"Slerp from zero", Finite(Vec3::Slerp(zero, v, 0.5f))},
      {"Slerp opposite", Finite(Vec3::Slerp(v, -v, 0.5f))},
      {"Project on zero", Finite(Vec3::Project(v, zero))},
      {"ProjectOnPlane zero", Finite(Vec3::ProjectOnPlane(v, zero))},
      {"Reflect zero", Finite(Vec3::Reflect(v, zero))},
      {"ClampMagnitude zero", Finite(Vec3::ClampMagnitude(zero, 1))},
      {"ClampMagnitude negative max", Finite(Vec3::ClampMagnitude(v, -1))},
      {"MoveTowards same", Finite(Vec3::MoveTowards(v, v, 1))},
      {"Angle", std::isfinite(Vec3::Angle(zero, v))},
      {"SignedAngle", std::isfinite(Vec3::SignedAngle(zero, v, zero))},
      {"Vec2 Angle", std::isfinite(Vec2::Angle(Vec2::Zero(), Vec2(1, 0)))},
      {"Vec2 SignedAngle", std::isfinite(Vec2::SignedAngle(Vec2::Zero(), Vec2::Zero()))},
      {"Vec2 Normalized", Finite(Vec2::Zero().Normalized())},
      {"Vec2 MoveTowards", Finite(Vec2::MoveTowards(Vec2(1, 1), Vec2(1, 1), 0))},
      {"AngleAxis zero axis", Finite(Quat::AngleAxis(45, zero))},
      {"LookRotation zero", Finite(Quat::LookRotation(zero))},
      {"LookRotation zero up", Finite(Quat::LookRotation(v, zero))},
      {"FromTo zero", Finite(Quat::FromToRotation(zero, v))},
      {"Normalize zero", Finite(Quat::Normalize(Quat(0, 0, 0, 0)))},
      {"Inverse zero", Finite(Quat::Inverse(Quat(0, 0, 0, 0)))},
      {"Slerp zero quats", Finite(Quat::Slerp(Quat(0, 0, 0, 0), Quat(0, 0, 0, 0), 0.5f))},
      {"Lerp opposite quats", Finite(Quat::Lerp(Quat::Identity(), Quat(0, 0, 0, -1), 0.5f))},
      {"Euler of zero quat", Finite(Quat(0, 0, 0, 0).EulerAngles())},
      {"SmoothDamp smoothTime 0", std::isfinite(SmoothDamp(0, 10, vel, 0, 0.02f)) && std::isfinite(vel)},
      {"SmoothDamp deltaTime 0", std::isfinite(SmoothDamp(0, 10, vel, 0.3f, 0)) && std::isfinite(vel)},
      {"SmoothDamp at target", std::isfinite(SmoothDamp(10, 10, vel, 0.3f, 0)) && std::isfinite(vel)},
      {"SmoothDamp3 zero times", Finite(Vec3::SmoothDamp(zero, v, vel3, 0, 0)) && Finite(vel3)},
      {"InverseLerp equal", std::isfinite(InverseLerp(2, 2, 2))},
      {"Repeat zero length", std::isfinite(Repeat(5, 0))},
      {"Repeat infinite t", std::isfinite(Repeat(kInfinity, 10))},
      {"PingPong zero length", std::isfinite(PingPong(5, 0))},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.finite) << c.name;

  // Being finite is not enough for these: callers get a defined fallback, which is no rotation for
  // a missing axis or direction.
  EXPECT_EQ(Quat::AngleAxis(45, zero), Quat::Identity());
  EXPECT_EQ(Quat::LookRotation(zero), Quat::Identity());
  EXPECT_EQ(Quat::Normalize(Quat(0, 0, 0, 0)), Quat::Identity());
  EXPECT_EQ(Vec3::Project(v, zero), zero);
  // Nothing can be projected onto a zero normal, so nothing is taken away and the vector comes
  // back unchanged. Project gives zero for the same input, so the two parts still add up to v.
  EXPECT_EQ(Vec3::ProjectOnPlane(v, zero), v);
  EXPECT_EQ(Vec3::Reflect(v, zero), v);
  EXPECT_EQ(Vec3::Angle(zero, v), 0.0f);
}

TEST(MathDegenerate, NormalisingAtTheEpsilon) {
  // A length of exactly 1e-5 still counts as too short and gives zero.
  EXPECT_EQ(Vec3(1e-5f, 0, 0).Normalized(), Vec3::Zero());
  // The length is about 8.5e-6, under the limit, although the components add up to more than 1e-5;
  // the length decides, not the sum.
  EXPECT_EQ(Vec3(0, 6e-6f, 6e-6f).Normalized(), Vec3::Zero());
  EXPECT_TRUE(VecNear(Vec3(0, 2e-5f, 0).Normalized(), Vec3::Up()));
  // The square of 1e30 is 1e60, beyond the float maximum of about 3.4e38, so a length computed
  // purely in float would be infinite and the result zero.
  EXPECT_TRUE(VecNear(Vec3(1e30f, 1e30f, 0).Normalized(), Vec3(0.70710678f, 0.70710678f, 0)));
  EXPECT_EQ(Vec2(0, 1e-6f).Normalized(), Vec2::Zero());
}

TEST(MathQuat, LookRotationHandlesParallelAndArbitraryUp) {
  // Up and Down are parallel to one of the ups below, and Right to another. There the cross
  // product of the two vanishes, and another up has to be chosen.
  const Vec3 forwards[] = {Vec3::Up(), Vec3::Down(), {1, 1, 0}, {0.3f, -0.2f, -5}, Vec3::Right()};
  const Vec3 ups[] = {Vec3::Up(), Vec3::Right(), Vec3::Zero(), {0, 1, 1}};
  for (Vec3 f : forwards) {
    for (Vec3 up : ups) {
      const Quat q = Quat::LookRotation(f, up);
      EXPECT_TRUE(IsUnit(q));
      // Forward is met exactly whatever up was asked for; when the two conflict, up gives way.
      EXPECT_TRUE(VecNear(q * Vec3::Forward(), f.Normalized())) << f.x << " " << f.y << " " << f.z;
      // The up it chose is perpendicular to forward and leans towards the asked up.
      const Vec3 gotUp = q * Vec3::Up();
      EXPECT_NEAR(Vec3::Dot(gotUp, f.Normalized()), 0.0f, 1e-5f);
      // Zero is allowed, because with a parallel or zero up there is nothing to lean towards. The
      // small negative margin is for rounding.
      EXPECT_GE(Vec3::Dot(gotUp, up), -1e-5f);
    }
  }
}

TEST(MathQuat, FromToRotationIncludingOppositeVectors) {
  // For opposite vectors each perpendicular axis gives a valid half turn, so the test asks where
  // the vector lands and not which axis was used. The last pair has one direction and two lengths,
  // which must give no turn.
  const Vec3 pairs[][2] = {
      {Vec3::Forward(), Vec3::Back()}, {Vec3::Up(), Vec3::Down()},       {Vec3::Right(), Vec3::Left()},
      {{1, 2, 3}, {-1, -2, -3}},       {Vec3::Forward(), Vec3::Right()}, {{1, 2, 3}, {-4, 0.5f, 2}},
      {{0, 0, 5}, {0, 0, 1}}};
  for (const auto& p : pairs) {
    const Quat q = Quat::FromToRotation(p[0], p[1]);
    EXPECT_TRUE(IsUnit(q));
    EXPECT_TRUE(VecNear(q * p[0].Normalized(), p[1].Normalized())) << p[0].x << " " << p[1].x;
  }
  // Exactly opposite directions are half a turn apart, the largest angle two rotations can have.
  EXPECT_NEAR(Quat::Angle(Quat::Identity(), Quat::FromToRotation(Vec3::Up(), Vec3::Down())), 180.0f, 1e-3f);
}

TEST(MathQuat, SlerpAndLerpTakeTheShortestPath) {
  const Quat a = Quat::Identity();
  const Quat b = Quat::AngleAxis(90, Vec3::Up());
  // All four signs are flipped, which makes the dot product with the identity negative.
  // Interpolating without correcting that would take the long way round.
  const Quat bFlipped{-b.x, -b.y, -b.z, -b.w};  // the same rotation from the other hemisphere
  const Quat expectedHalf = Quat::AngleAxis(45, Vec3::Up());
  EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 0.5f), expectedHalf));
  EXPECT_TRUE(SameRotation(Quat::Slerp(a, bFlipped, 0.5f), expectedHalf));
  EXPECT_TRUE(SameRotation(Quat::Lerp(a, bFlipped, 0.5f), expectedHalf));
  // 350 degrees one way is 10 the other: halfway is -5, not 175.
  const Quat almostFull = Quat::AngleAxis(350, Vec3::Up());
  EXPECT_TRUE(SameRotation(Quat::Slerp(a, almostFull, 0.5f), Quat::AngleAxis(-5, Vec3::Up())));
  EXPECT_TRUE(SameRotation(Quat::Lerp(a, almostFull, 0.5f), Quat::AngleAxis(-5, Vec3::Up())));
  // t is clamped; the unclamped form extrapolates.
  EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 2.0f), b));
  // Twice the 90 degree turn is 180, whereas the clamped form above stops at 90.
  EXPECT_TRUE(SameRotation(Quat::SlerpUnclamped(a, b, 2.0f), Quat::AngleAxis(180, Vec3::Up())));
  // Nearly equal rotations still interpolate smoothly.
  const Quat tiny = Quat::AngleAxis(0.01f, Vec3::Right());
  // The right answer is 0.005 degrees. A result stuck at either end would be 0.005 degrees off,
  // fifty times the tolerance given here.
  EXPECT_TRUE(SameRotation(Quat::Slerp(a, tiny, 0.5f), Quat::AngleAxis(0.005f, Vec3::Right()), 1e-4f));
}

TEST(MathQuat, RotateTowardsInverseAngleAxis) {
  const Quat from = Quat::Euler(0, 10, 0);
  const Quat to = Quat::Euler(0, 100, 0);
  // The rotations are 90 degrees apart; a step of 30 from 10 arrives at 40.
  EXPECT_TRUE(SameRotation(Quat::RotateTowards(from, to, 30), Quat::Euler(0, 40, 0)));
  EXPECT_TRUE(SameRotation(Quat::RotateTowards(from, to, 500), to));  // never overshoots
  EXPECT_NEAR(Quat::Angle(from, to), 90.0f, 1e-3f);

  const Quat q = Quat::Euler(33, -71, 140);
  EXPECT_TRUE(SameRotation(q * Quat::Inverse(q), Quat::Identity()));
  // Rotating and then applying the inverse must return the vector. The tolerance is wider than the
  // default because two rotations add up their rounding.
  EXPECT_TRUE(VecNear(Quat::Inverse(q) * (q * Vec3(1, 2, 3)), Vec3(1, 2, 3), 1e-4f));

  float degrees = 0;
  Vec3 axis;
  // The axis is passed in with a length other than 1 and must come back normalised.
  Quat::AngleAxis(70, Vec3(0, 2, 2)).ToAngleAxis(degrees, axis);
  EXPECT_NEAR(degrees, 70.0f, 1e-3f);
  EXPECT_TRUE(VecNear(axis, Vec3(0, 1, 1).Normalized()));
  Quat::Identity().ToAngleAxis(degrees, axis);
  EXPECT_EQ(degrees, 0.0f);
  // With no rotation the axis is arbitrary, so it just has to be finite.
  EXPECT_TRUE(Finite(axis));
}

// ---- Vectors --------------------------------------------------------------------------

TEST(MathVec, AngleAndSignedAngleSigns) {
  struct Case {
    Vec3 from, to, axis;
    float expected;
  };
  // Turning the axis round flips the sign, as the first and third cases show with the same pair of
  // vectors.
  const Case cases[] = {
      {Vec3::Forward(), Vec3::Right(), Vec3::Up(), 90},
      {Vec3::Right(), Vec3::Forward(), Vec3::Up(), -90},
      {Vec3::Forward(), Vec3::Right(), Vec3::Down(), -90},
      {Vec3::Forward(), Vec3::Down(), Vec3::Right(), 90},  // pitching down is positive about X
      {Vec3::Forward(), Vec3::Back(), Vec3::Up(), 180},
      {Vec3::Forward(), {1, 0, 1}, Vec3::Up(), 45},
      {{2, 0, 0}, {2, 0, 0}, Vec3::Up(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Vec3::SignedAngle(c.from, c.to, c.axis), c.expected, 1e-3f);
    // The plain angle has no sign, so it equals the size of the signed one.
    EXPECT_NEAR(Vec3::Angle(c.from, c.to), std::fabs(c.expected), 1e-3f);
  }
  // The sign agrees with the rotation that the axis describes.
  EXPECT_GT(Vec3::SignedAngle(Vec3::Forward(), Quat::AngleAxis(30, Vec3::Up()) * Vec3::Forward(), Vec3::Up()), 0);
  // Tiny angles keep their precision (acos of a dot product would give 0 here).
  EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {1, 1e-4f, 0}), 1e-4f * kRad2Deg, 1e-6f);

  // In 2D there is no axis argument: from x towards y is positive.
  EXPECT_NEAR(Vec2::SignedAngle({1, 0}, {0, 1}), 90.0f, 1e-4f);
  EXPECT_NEAR(Vec2::SignedAngle({0, 1}, {1, 0}), -90.0f, 1e-4f);
  // (-1, -1) lies 225 degrees round from (1, 0) in the positive direction, which is reported as
  // the shorter -135.
  EXPECT_NEAR(Vec2::SignedAngle({1, 0}, {-1, -1}), -135.0f, 1e-4f);
  EXPECT_NEAR(Vec2::Angle({1, 0}, {-1, -1}), 135.0f, 1e-4f);
}

TEST(MathVec, ProjectReflectClampMove) {
  const Vec3 v{3, 4, 5};
  // The target's length must cancel out: the dot product 8 divided by the squared length 4 gives
  // 2, and 2 times (0, 2, 0) is (0, 4, 0).
  EXPECT_TRUE(VecNear(Vec3::Project(v, {0, 2, 0}), {0, 4, 0}));
  EXPECT_TRUE(VecNear(Vec3::ProjectOnPlane(v, {0, 2, 0}), {3, 0, 5}));
  EXPECT_TRUE(VecNear(Vec3::Reflect({1, -1, 0}, Vec3::Up()), {1, 1, 0}));
  EXPECT_TRUE(VecNear(Vec3::Reflect({1, -1, 0}, {0, 3, 0}), {1, 1, 0}));  // any length of normal
  EXPECT_TRUE(VecNear(Vec3::ClampMagnitude({0, 0, 10}, 2), {0, 0, 2}));
  // A vector within the limit is returned unchanged, hence the exact comparison.
  EXPECT_EQ(Vec3::ClampMagnitude({0, 0, 1}, 2), Vec3(0, 0, 1));
  EXPECT_TRUE(VecNear(Vec3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0}));
  EXPECT_EQ(Vec3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), Vec3(1, 0, 0));  // never overshoots
  EXPECT_EQ(Vec2::MoveTowards({0, 0}, {0, 1}, 3), Vec2(0, 1));
  EXPECT_EQ(Vec2::ClampMagnitude({0, 10}, 2), Vec2(0, 2));
  EXPECT_EQ(Vec2::Lerp({0, 0}, {2, 4}, 0.5f), Vec2(1, 2));
  // A factor below 0 is clamped to the start value.
  EXPECT_EQ(Vec2::Lerp({0, 0}, {2, 4}, -1), Vec2(0, 0));
  EXPECT_TRUE(VecNear(Vec3::Lerp({0, 0, 0}, {2, 4, 6}, 1.5f), {2, 4, 6}));
  // One and a half times the way to (2, 4, 6); the clamped form above stops at the end point.
  EXPECT_TRUE(VecNear(Vec3::LerpUnclamped({0, 0, 0}, {2, 4, 6}, 1.5f), {3, 6, 9}));
}

TEST(MathVec, SlerpFollowsTheArcAndLerpsLength) {
  // Halfway between right and forward is the 45 degree direction, and halfway between the lengths
  // 1 and 3 is 2.
  EXPECT_TRUE(VecNear(Vec3::Slerp(Vec3::Right(), Vec3::Forward() * 3, 0.5f), Vec3(1, 0, 1).Normalized() * 2));
  // Opposite vectors leave the plane of the arc open, so just the length and the right angle to
  // the start are checked.
  const Vec3 mid = Vec3::Slerp(Vec3::Forward(), Vec3::Back(), 0.5f);
  EXPECT_NEAR(mid.Magnitude(), 1.0f, 1e-5f);
  EXPECT_NEAR(Vec3::Dot(mid, Vec3::Forward()), 0.0f, 1e-5f);
  // A zero vector has no direction of its own, so the other end supplies it; the length is halfway
  // between 0 and 2.
  EXPECT_TRUE(VecNear(Vec3::Slerp(Vec3::Zero(), Vec3::Up() * 2, 0.5f), Vec3::Up()));
}

// ---- Damping --------------------------------------------------------------------------

TEST(MathDamping, SmoothDampConvergesWithoutOvershoot) {
  // The maximum speed is part of each case, with infinity standing for no limit.
  struct Case {
    float start, target, velocity, smoothTime, dt, maxSpeed;
  };
  const Case cases[] = {
      {0, 10, 0, 0.3f, 0.02f, kInfinity},   {10, 0, 0, 0.3f, 0.02f, kInfinity},
      {0, 10, 500, 0.3f, 0.02f, kInfinity},  // flung past the target: must stop at it
      {0, 10, -50, 0.5f, 0.02f, kInfinity},  // moving away at first
      {0, 10, 0, 0.0f, 0.02f, kInfinity},    // smoothTime 0
      {0, 10, 0, 0.3f, 0.5f, kInfinity},     // large steps
      {0, 10, 0, 2.0f, 0.016f, 3.0f},        // speed limited
      {-5, -5, 4, 0.3f, 0.02f, kInfinity},   // already there
  };
  for (const Case& c : cases) {
    // SmoothDamp updates v through its reference, so the same variable has to be passed on from
    // step to step.
    float x = c.start, v = c.velocity;
    // 1 when approaching from below and -1 from above, so the single check in the loop serves both
    // directions.
    const float side = Sign(c.target - c.start);
    // Enough for the slowest case: limited to 3 units per second, 10 units take about 210 steps of
    // 0.016 s before the final easing.
    for (int i = 0; i < 3000; ++i) {
      x = SmoothDamp(x, c.target, v, c.smoothTime, c.dt, c.maxSpeed);
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(v));
      // Skipped when start and target coincide. There the initial velocity carries the value off
      // the target first and no approach side exists, so just the return to it is checked.
      if (c.start != c.target) { ASSERT_GE((c.target - x) * side, 0.0f) << "overshot at step " << i; }
    }
    EXPECT_NEAR(x, c.target, 1e-3f) << c.start << " -> " << c.target;
  }
}

TEST(MathDamping, SmoothDampRespectsMaxSpeedAndDeltaTime) {
  float v = 0;
  float x = 0;
  for (int i = 0; i < 50; ++i) x = SmoothDamp(x, 1000, v, 0.1f, 0.02f, 5.0f);  // one second
  // One second at 5 units per second covers at most 5, with 5 percent allowed on top. The lower
  // bound shows that the limit is nearly used and not just respected.
  EXPECT_LE(x, 5.0f * 1.05f);
  EXPECT_GT(x, 4.0f);
  // Zero delta time changes nothing.
  float v2 = 3;
  // No time has passed, so both the value and the velocity must stay exactly as they were;
  // dividing by the time step would break that.
  EXPECT_EQ(SmoothDamp(1, 5, v2, 0.2f, 0), 1.0f);
  EXPECT_EQ(v2, 3.0f);
}

TEST(MathDamping, SmoothDampAngleAndVectorTakeTheShortWay) {
  float v = 0;
  // The short way from 350 to 10 is 20 degrees upwards through 360, so the value should rise
  // towards 370 and not fall through 180.
  float a = 350;
  for (int i = 0; i < 500; ++i) {
    const float next = SmoothDampAngle(a, 10, v, 0.2f, 0.02f);
    EXPECT_GE(next, a - 1e-4f) << "went the long way round";
    a = next;
  }
  // The value ends near 370, so it is compared with 10 modulo a full turn.
  EXPECT_NEAR(DeltaAngle(a, 10), 0.0f, 1e-3f);

  Vec3 vel = Vec3::Zero();
  Vec3 p{0, 0, 0};
  const Vec3 target{3, -4, 12};
  for (int i = 0; i < 1000; ++i) {
    p = Vec3::SmoothDamp(p, target, vel, 0.25f, 0.02f);
    // The start is the origin, so this product shrinks from 169, the squared length of the target,
    // to 0 on arrival. A negative value would mean the point had gone past the target.
    ASSERT_GE(Vec3::Dot(target - p, target), -1e-4f) << "overshot at step " << i;
  }
  EXPECT_TRUE(VecNear(p, target, 1e-3f));
}

// ---- Scalars --------------------------------------------------------------------------

TEST(MathScalar, AngleAndWrapEdgeCases) {
  struct Case {
    const char* name;
    float got, expected;
  };
  // The half turn is reported as 180 and not as -180, from either side. Repeat with length -3
  // behaves like length 3, so 4 gives 1. SmoothStep at 0.25 is 0.0625 * (3 - 0.5) = 0.15625, and
  // its last argument is a fraction, so 3 is clamped to 1.
  const Case cases[] = {
      {"DeltaAngle 0->190", DeltaAngle(0, 190), -170},
      {"DeltaAngle 0->180", DeltaAngle(0, 180), 180},
      {"DeltaAngle 10->350", DeltaAngle(10, 350), -20},
      {"DeltaAngle 350->10", DeltaAngle(350, 10), 20},
      {"DeltaAngle 720->0", DeltaAngle(720, 0), 0},
      {"DeltaAngle -540", DeltaAngle(0, -540), 180},
      {"DeltaAngle 1e-6 below", DeltaAngle(1e-6f, 0), -1e-6f},
      {"Repeat negative", Repeat(-1, 3), 2},
      {"Repeat length", Repeat(3, 3), 0},
      {"Repeat zero length", Repeat(5, 0), 0},
      {"Repeat negative length", Repeat(4, -3), 1},
      {"Repeat infinite", Repeat(kInfinity, 3), 0},
      {"PingPong up", PingPong(1.5f, 2), 1.5f},
      {"PingPong down", PingPong(3, 2), 1},
      {"PingPong negative", PingPong(-1, 2), 1},
      {"PingPong zero", PingPong(3, 0), 0},
      {"InverseLerp equal", InverseLerp(1, 1, 5), 0},
      {"InverseLerp mid", InverseLerp(0, 10, 5), 0.5f},
      {"InverseLerp reversed", InverseLerp(10, 0, 2.5f), 0.75f},
      {"InverseLerp clamps", InverseLerp(0, 10, 20), 1},
      {"LerpAngle across 0", Repeat(LerpAngle(350, 10, 0.5f), 360), 0},
      {"LerpAngle clamps", LerpAngle(0, 90, 2), 90},
      {"MoveTowardsAngle", MoveTowardsAngle(350, 10, 5), 355},
      {"MoveTowardsAngle arrives", MoveTowardsAngle(350, 10, 50), 10},
      {"MoveTowards no overshoot", MoveTowards(0, 1, 5), 1},
      {"MoveTowards down", MoveTowards(0, -10, 3), -3},
      {"SmoothStep mid", SmoothStep(0, 1, 0.5f), 0.5f},
      {"SmoothStep quarter", SmoothStep(0, 1, 0.25f), 0.15625f},
      {"SmoothStep clamps", SmoothStep(2, 4, 3), 4},
      {"Lerp clamps", Lerp(2, 4, -1), 2},
      {"LerpUnclamped", LerpUnclamped(2, 4, 2), 6},
      {"Sign 0", Sign(0), 1},
      {"Sign -0", Sign(-0.0f), 1},
      {"Sign neg", Sign(-3), -1},
      {"Clamp", Clamp(5.0f, 0.0f, 2.0f), 2},
      {"Clamp01", Clamp01(-3), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-4f) << c.name;

  // Adding 360 to -1e-9 rounds to exactly 360 in float, so a simple wrap would return the excluded
  // upper end. The other values sit at or close to whole turns, or are so large that floats near
  // them are a full unit apart.
  const float tricky[] = {-1e-9f, -360.0f, -720.0001f, 359.99997f, 1e7f, -1e7f};
  for (float t : tricky) {
    const float r = Repeat(t, 360);
    EXPECT_GE(r, 0.0f) << t;
    EXPECT_LT(r, 360.0f) << t;
    EXPECT_GE(DeltaAngle(0, t), -180.0f) << t;
    // Both ends are allowed here, which leaves room for rounding at the half turn.
    EXPECT_LE(DeltaAngle(0, t), 180.0f) << t;
  }
  // Integer arguments here, whereas the table above uses floats.
  EXPECT_EQ(Clamp(7, 0, 5), 5);
  EXPECT_EQ(Clamp(-7, 0, 5), 0);
}

TEST(MathScalar, Approximately) {
  struct Case {
    float a, b;
    bool expected;
  };
  // The tolerance grows with the values: at one million a gap of 0.5 passes and 2 does not, while
  // 1e-7 is not close to 0. Two equal infinities must match although their difference is NaN.
  const Case cases[] = {
      {1, 1, true},
      {1, 1 + 1e-7f, true},
      {1, 1.001f, false},
      {1e6f, 1e6f + 0.5f, true},
      {1e6f, 1e6f + 2, false},
      {0, 1e-7f, false},
      {0, 0, true},
      {-0.0f, 0.0f, true},
      {kInfinity, kInfinity, true},
      {kInfinity, 1, false},
      {1e-30f, 1.0000001e-30f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Approximately(c.a, c.b), c.expected) << c.a << " ~ " << c.b;
}

// ---- Colours --------------------------------------------------------------------------

::testing::AssertionResult ColorNear(Rgba a, Rgba b, float tol = 1e-4f) {
  // Each channel has to be within the tolerance on its own, alpha included. A NaN channel fails,
  // because comparisons with NaN are false.
  if (std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
      std::fabs(a.a - b.a) <= tol) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
                                       << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

TEST(MathColor, HsvConversions) {
  struct Case {
    float h, s, v;
    Rgba rgb;
  };
  // Hue runs from 0 to 1 for the full circle, so a third is green and 1 is red again. In the last
  // case the largest channel is the value 0.8 and the smallest is 0.8 * (1 - 0.5) = 0.4.
  const Case cases[] = {
      {0, 1, 1, Rgba::Red()},
      {1.0f / 3, 1, 1, Rgba::Green()},
      {2.0f / 3, 1, 1, Rgba::Blue()},
      {1.0f / 6, 1, 1, {1, 1, 0}},
      {0, 0, 0.5f, {0.5f, 0.5f, 0.5f}},
      {1, 1, 1, Rgba::Red()},
      {0.5f, 0.5f, 0.8f, {0.4f, 0.8f, 0.8f}},
  };
  for (const Case& c : cases) EXPECT_TRUE(ColorNear(Rgba::FromHsv(c.h, c.s, c.v), c.rgb)) << c.h << " " << c.s;
  EXPECT_EQ(Rgba::FromHsv(0.2f, 0.4f, 0.6f, 0.25f).a, 0.25f);

  // 0.25 is exact in binary, so the loops hit 1.0 exactly and cover five levels per channel, or
  // 125 colours with greys, black and white among them.
  for (float r = 0; r <= 1.0f; r += 0.25f) {
    for (float g = 0; g <= 1.0f; g += 0.25f) {
      for (float b = 0; b <= 1.0f; b += 0.25f) {
        float h = 0, s = 0, v = 0;
        const Rgba c{r, g, b, 0.5f};
        c.ToHsv(h, s, v);
        EXPECT_GE(h, 0.0f);
        // Hue 1 would be the same as 0, so just 0 may be reported. Greys have no hue, but the
        // value must still lie in the range.
        EXPECT_LT(h, 1.0f);
        // ToHsv does not return alpha, so it is passed again by hand.
        EXPECT_TRUE(ColorNear(Rgba::FromHsv(h, s, v, 0.5f), c)) << r << " " << g << " " << b;
      }
    }
  }
}

TEST(MathColor, FromHexAndLerp) {
  Rgba c;
  ASSERT_TRUE(Rgba::FromHex("#FF8000", c));
  // Hex 80 is 128, and without alpha digits the colour is opaque.
  EXPECT_TRUE(ColorNear(c, {1, 128 / 255.0f, 0, 1}));
  // Lower-case digits are accepted, and a fourth pair sets alpha.
  ASSERT_TRUE(Rgba::FromHex("#00ff0080", c));
  EXPECT_TRUE(ColorNear(c, {0, 1, 0, 128 / 255.0f}));

  // Covers a missing hash, wrong digit counts, letters outside the hex range and a space in the
  // middle.
  const char* bad[] = {"", "#", "FF8000", "#FF80", "#FF800", "#GG0000", "#FF8000FF00", "#FF 000", "#FF8000F"};
  const Rgba before{0.1f, 0.2f, 0.3f, 0.4f};
  for (const char* text : bad) {
    // Reset for each text, so the check below shows that a failed parse leaves the caller's colour
    // untouched.
    Rgba out = before;
    EXPECT_FALSE(Rgba::FromHex(text, out)) << text;
    EXPECT_EQ(out, before) << text;
  }
  Rgba out = before;
  EXPECT_FALSE(Rgba::FromHex(nullptr, out));
  EXPECT_EQ(out, before);

  EXPECT_TRUE(ColorNear(Rgba::Lerp(Rgba::Black(), Rgba::White(), 0.25f), {0.25f, 0.25f, 0.25f, 1}));
  // The factor 3 is clamped to 1 and must give the end colour exactly.
  EXPECT_EQ(Rgba::Lerp(Rgba::Black(), Rgba::Red(), 3), Rgba::Red());
}

// ---- JSON forms -----------------------------------------------------------------------

TEST(MathJson, ValueTypesRoundTrip) {
  const Vec2 v2{1.5f, -2.25f};
  const Vec3 v3{0.1f, 2e10f, -3};
  const Quat q = Quat::Euler(12, 34, 56);
  const Rgba c{0.1f, 0.2f, 0.3f, 0.4f};
  const nlohmann::json j = {{"v2", v2}, {"v3", v3}, {"q", q}, {"c", c}};
  // Goes through text and not just through the JSON object, so the written digits must be enough
  // to restore each float exactly.
  const nlohmann::json back = nlohmann::json::parse(j.dump());
  EXPECT_EQ(back.at("v2").get<Vec2>(), v2);
  EXPECT_EQ(back.at("v3").get<Vec3>(), v3);
  EXPECT_EQ(back.at("q").get<Quat>(), q);
  EXPECT_EQ(back.at("c").get<Rgba>(), c);
  // Floats are written in their shortest form, as a designer would type them.
  EXPECT_EQ(nlohmann::json(Vec2(0.1f, -2.3f)).dump(), R"({"x":0.1,"y":-2.3})");
  // Reading rounds the decimal back to the nearest float, so the short form loses nothing.
  EXPECT_EQ(nlohmann::json::parse(R"({"x":0.1,"y":-2.3})").get<Vec2>(), Vec2(0.1f, -2.3f));
}

TEST(MathJson, LenientWhereSensibleStrictElsewhere) {
  EXPECT_EQ(nlohmann::json::parse(R"({"r":1,"g":0,"b":0})").get<Rgba>(), Rgba::Red());  // alpha defaults to 1
  const Quat handWritten = nlohmann::json::parse(R"({"x":0,"y":0.7071,"z":0,"w":0.7071})").get<Quat>();
  // Twice 0.7071 squared is 0.99998, which misses IsUnit's limit of 1e-5. The test therefore
  // passes only if reading normalises the quaternion.
  EXPECT_TRUE(IsUnit(handWritten));

  struct Case {
    const char* text;
    const char* expectedInMessage;
    int type;  // 0 Vec2, 1 Vec3, 2 Quat, 3 Rgba
  };
  // Each message must name the type and the field at fault. 1e39 is a valid double but exceeds the
  // float range, so it counts as not finite, and true is not taken for the number 1.
  const Case cases[] = {
      {R"({"x":1})", "Vec2.y: missing", 0},
      {R"({"x":1,"y":"2","z":3})", "Vec3.y: expected a finite number", 1},
      {R"({"x":1,"y":true,"z":3})", "Vec3.y", 1},
      {R"({"x":1,"y":null,"z":3})", "Vec3.y", 1},
      {R"({"x":1,"y":2,"z":1e39})", "Vec3.z", 1},
      {R"([1,2,3])", "Vec3: expected an object", 1},
      {R"({"x":0,"y":0,"z":0,"w":0})", "Quat: a rotation cannot have zero length", 2},
      {R"({"x":0,"y":0,"z":0})", "Quat.w: missing", 2},
      {R"({"r":1,"g":0,"b":0,"a":"opaque"})", "Rgba.a", 3},
  };
  for (const Case& c : cases) {
    const nlohmann::json j = nlohmann::json::parse(c.text);
    // Success is the throw: the failure line in the block is reached only if the read returned.
    // The JSON library's own exceptions do not derive from std::runtime_error, so one of those
    // would pass this handler and fail the test.
    try {
      switch (c.type) {
        case 0: (void)j.get<Vec2>(); break;
        case 1: (void)j.get<Vec3>(); break;
        case 2: (void)j.get<Quat>(); break;
        default: (void)j.get<Rgba>(); break;
      }
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& e) {
      // A substring is enough, so a case may give just the field name where the rest of the
      // wording does not matter.
      EXPECT_NE(std::string(e.what()).find(c.expectedInMessage), std::string::npos) << e.what();
    }
  }
  try {
    (void)ReadVec3(nlohmann::json::parse(R"({"x":1,"z":2})"), "vehicles[3].spawn");
    ADD_FAILURE() << "accepted a vector without y";
  } catch (const std::runtime_error& e) {
    // The path passed by the caller replaces the type name in the message, which tells a reader of
    // a large file which entry is wrong. The whole text is compared here.
    EXPECT_STREQ(e.what(), "vehicles[3].spawn.y: missing");
  }
}

}  // namespace
}  // namespace eng
