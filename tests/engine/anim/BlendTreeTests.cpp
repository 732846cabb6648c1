// Blend tree weights: tables of points and the weights each child gets there.
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/BlendTree.h"

namespace eng {
namespace {

// Child i plays clip i and sits at positions[i]. Its threshold copies the x coordinate, so one
// list of points serves the 1D and the 2D tree types alike.
BlendTree Tree(BlendTreeType type, std::vector<Vec2> positions) {
  BlendTree t;
  t.type = type;
  for (size_t i = 0; i < positions.size(); ++i) {
    BlendTreeChild c;
    c.motion.clip = static_cast<int>(i);
    c.position = positions[i];
    c.threshold = positions[i].x;
    t.children.push_back(c);
  }
  return t;
}

struct Row {
  Vec2 point;
  std::vector<float> weights;
};

// The same w goes into each call, so leftovers from the row before would show as a wrong size or
// weight. The size is asserted before the loop indexes r.weights by w's length; a failed ASSERT_EQ
// leaves only this helper, and the calling test goes on.
void CheckTable(const BlendTree& tree, const std::vector<Row>& rows, float tol = 1e-4f) {
  std::vector<float> w;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "at (" << r.point.x << ", " << r.point.y << ")");
    ComputeBlendWeights(tree, r.point.x, r.point.y, w);
    ASSERT_EQ(w.size(), r.weights.size());
    for (size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], r.weights[i], tol) << "child " << i;
  }
}

TEST(BlendTreeWeights, Simple1DIsLinearBetweenNeighboursAndClampedOutside) {
  const BlendTree t = Tree(BlendTreeType::Simple1D, {{0, 0}, {0.5f, 0}, {1, 0}});
  // At x = 0.9 the point lies between thresholds 0.5 and 1, so the upper child gets (0.9 - 0.5) /
  // 0.5 = 0.8 and the lower one the remaining 0.2.
  CheckTable(t, {{{-1, 0}, {1, 0, 0}},
                 {{0, 0}, {1, 0, 0}},
                 {{0.25f, 0}, {0.5f, 0.5f, 0}},
                 {{0.5f, 0}, {0, 1, 0}},
                 {{0.9f, 0}, {0, 0.2f, 0.8f}},
                 {{3, 0}, {0, 0, 1}}});
}

// Centre, forward, right, back, left.
TEST(BlendTreeWeights, SimpleDirectionalSplitsBetweenTheTwoDirectionsAndTheCentre) {
  const BlendTree t = Tree(BlendTreeType::SimpleDirectional2D, {{0, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 0}});
  // (-0.3, -0.3) is 0.3 of back plus 0.3 of left, which leaves 0.4 for the centre. At (2, 2) the
  // two parts add up to 4, so they are scaled down to 0.5 each and the centre gets nothing.
  CheckTable(t, {{{0, 0}, {1, 0, 0, 0, 0}},
                 {{0, 0.5f}, {0.5f, 0.5f, 0, 0, 0}},
                 {{0, 2}, {0, 1, 0, 0, 0}},
                 {{0.5f, 0.5f}, {0, 0.5f, 0.5f, 0, 0}},
                 {{0.25f, 0.25f}, {0.5f, 0.25f, 0.25f, 0, 0}},
                 {{-0.3f, -0.3f}, {0.4f, 0, 0, 0.3f, 0.3f}},
                 {{2, 2}, {0, 0.5f, 0.5f, 0, 0}}});
}

// The locomotion layout: idle, walk and run forward, walk back, strafes.
TEST(BlendTreeWeights, FreeformDirectionalBlendsSpeedAlongADirection) {
  const BlendTree t = Tree(BlendTreeType::FreeformDirectional2D,
                           {{0, 0}, {0, 0.5f}, {0, 1}, {0, -0.5f}, {-0.5f, 0}, {0.5f, 0}});
  CheckTable(t, {{{0, 0}, {1, 0, 0, 0, 0, 0}},
                 {{0, 0.5f}, {0, 1, 0, 0, 0, 0}},
                 {{0, 1}, {0, 0, 1, 0, 0, 0}},
                 {{0, 0.25f}, {0.5f, 0.5f, 0, 0, 0, 0}},
                 {{0, 0.75f}, {0, 0.5f, 0.5f, 0, 0, 0}},
                 {{0, 1.5f}, {0, 0, 1, 0, 0, 0}},
                 {{0, -0.5f}, {0, 0, 0, 1, 0, 0}},
                 {{0.5f, 0}, {0, 0, 0, 0, 0, 1}}});
  // Between forward and right the two share evenly, and every point sums to one.
  std::vector<float> w;
  // The grid reaches past the outermost child, which is 1 away from the centre. Rounding in the
  // repeated += decides whether 1.2 itself is visited, and no check depends on that.
  for (float x = -1.2f; x <= 1.2f; x += 0.3f)
    for (float y = -1.2f; y <= 1.2f; y += 0.3f) {
      ComputeBlendWeights(t, x, y, w);
      float sum = 0;
      for (float v : w) {
        EXPECT_GE(v, 0);
        sum += v;
      }
      EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
  // Children 1 and 5 mirror each other across the diagonal this point lies on. The lower bound of
  // 0.2 keeps two equal zeros from passing.
  ComputeBlendWeights(t, 0.3f, 0.3f, w);
  EXPECT_NEAR(w[1], w[5], 1e-5f);
  EXPECT_GT(w[1], 0.2f);
}

TEST(BlendTreeWeights, FreeformCartesianUsesPlainDistances) {
  const BlendTree t = Tree(BlendTreeType::FreeformCartesian2D, {{0, 0}, {1, 0}, {0, 1}});
  CheckTable(t, {{{0, 0}, {1, 0, 0}}, {{1, 0}, {0, 1, 0}}, {{0.5f, 0}, {0.5f, 0.5f, 0}}, {{0, 0.5f}, {0.5f, 0, 0.5f}}});
}

TEST(BlendTreeWeights, OddInputStillGivesWeightsThatSumToOne) {
  // A lone child must take the full weight even at the origin, which has no direction, and at (5,
  // -5), which points away from it.
  const BlendTree t = Tree(BlendTreeType::SimpleDirectional2D, {{0, 1}});  // one direction, no centre
  CheckTable(t, {{{0, 0}, {1}}, {{5, -5}, {1}}});
  const BlendTree f = Tree(BlendTreeType::FreeformDirectional2D, {{0, 0}, {0, 1}});
  std::vector<float> w;
  ComputeBlendWeights(f, NAN, INFINITY, w);
  // A NaN weight would make the sum NaN, and EXPECT_NEAR fails on NaN, so this also demands finite
  // weights.
  EXPECT_NEAR(w[0] + w[1], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace eng
