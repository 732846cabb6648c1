// The movement controller's small rules: the blend step and the gait a stick asks for.
#include <gtest/gtest.h>

#include "game/Entities/Human/MovementController.h"

namespace game::test {
namespace {

TEST(MovementRules, InterpolateMovesAtMostSensitivityTimesTime) {
  struct Case {
    float value, to, sensitivity, dt, expected;
  };
  const Case cases[] = {
      {0, 1, 2, 0.1f, 0.2f},     // a step of 2 x 0.1
      {0.9f, 1, 2, 0.1f, 1.0f},  // within reach: lands exactly
      {1, 0, 2, 0.25f, 0.5f},    // downwards too
      {0.5f, 0.5f, 2, 0.1f, 0.5f},
      {-1, 1, 2, 0.5f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(MovementController::Interpolate(c.value, c.to, c.sensitivity, c.dt), c.expected)
        << c.value << " -> " << c.to;
}

TEST(MovementRules, HalfWayOrLessWalksBeyondRuns) {
  struct Case {
    eng::Vec2 stick;
    float blend;
  };
  const Case cases[] = {{{0, 0}, 0},       {{0, 0.1f}, 0.5f}, {{0.3f, 0.4f}, 0.5f}, {{0, 0.5f}, 0.5f},
                        {{0, 0.51f}, 1}, {{1, 0}, 1},        {{-1, 1}, 1}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(MovementController::ForwardBlendFor(c.stick), c.blend) << c.stick.x << "," << c.stick.y;
}

}  // namespace
}  // namespace game::test
