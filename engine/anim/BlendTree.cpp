/*
 * Turns one or two parameter values into a weight per child of a blend tree. ComputeBlendWeights
 * zeroes the list and picks a helper by tree type; the helpers that choose a few neighbours write
 * just those entries and rely on the rest being zero. The freeform helpers instead score every
 * child against the others and then scale the scores to sum to 1.
 */
#include "engine/anim/BlendTree.h"

#include <cmath>

namespace eng {

namespace {

// Lengths up to this count as the centre, where a direction has no meaning.
constexpr float kCentreEpsilon = 1e-5f;
// How much a difference of direction counts against a difference of speed in polar bands.
constexpr float kAngleWeight = 2.0f;

void Normalise(std::vector<float>& w) {
  float sum = 0;
  for (float v : w) sum += v;
  if (sum > 0) {
    for (float& v : w) v /= sum;
  } else if (!w.empty()) {
    // When no child scored, all share equally, so four children get 0.25 each and the pose does
    // not vanish.
    for (float& v : w) v = 1.0f / static_cast<float>(w.size());
  }
}

// Needs at least one child and thresholds in ascending order. Values beyond either end give the
// end child full weight. With thresholds 0, 2 and 6, x = 3 gives f = 0.25 and weights 0, 0.75 and
// 0.25.
void Weights1D(const BlendTree& tree, float x, std::vector<float>& w) {
  const auto& c = tree.children;
  const size_t n = c.size();
  if (n == 1 || x <= c.front().threshold) {
    w[0] = 1;
    return;
  }
  if (x >= c.back().threshold) {
    w[n - 1] = 1;
    return;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const float a = c[i].threshold, b = c[i + 1].threshold;
    if (x >= a && x <= b) {
      const float f = b > a ? (x - a) / (b - a) : 0.0f;
      w[i] = 1 - f;
      w[i + 1] = f;
      return;
    }
  }
  w[n - 1] = 1;
}

float AngleOf(Vec2 v) { return std::atan2(v.y, v.x); }

void WeightsSimpleDirectional(const BlendTree& tree, Vec2 p, std::vector<float>& w) {
  const auto& c = tree.children;
  int centre = -1;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i].position.SqrMagnitude() <= kCentreEpsilon * kCentreEpsilon) {
      centre = static_cast<int>(i);
      break;
    }
  // At the origin there is no angle to search by, so the centre child takes everything, or all
  // share equally without one.
  if (p.SqrMagnitude() <= kCentreEpsilon * kCentreEpsilon) {
    if (centre >= 0) {
      w[static_cast<size_t>(centre)] = 1;
    } else {
      for (float& v : w) v = 1;
      Normalise(w);
    }
    return;
  }
  // The directions just clockwise (a) and counter-clockwise (b) of the point.
  const float pa = AngleOf(p);
  int a = -1, b = -1;
  float bestA = 0, bestB = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    if (static_cast<int>(i) == centre) continue;
    float d = AngleOf(c[i].position) - pa;  // -2pi..2pi
    while (d <= -kPi) d += 2 * kPi;
    while (d > kPi) d -= 2 * kPi;
    // With d wrapped to a half turn either way, a is the largest difference not above zero and b
    // the smallest above it. A child exactly in the point's direction counts as a.
    if (d <= 0 && (a < 0 || d > bestA)) { a = static_cast<int>(i); bestA = d; }
    if (d > 0 && (b < 0 || d < bestB)) { b = static_cast<int>(i); bestB = d; }
  }
  if (a < 0 && b < 0) {  // only a centre motion
    w[static_cast<size_t>(centre)] = 1;
    return;
  }
  // Weights one child by how far the point reaches along it: p = (0.5, 0) against a child at (2,
  // 0) gives 0.25, and the centre takes 0.75. Without a centre the child gets full weight.
  auto project = [&](int only) {
    const Vec2 d = c[static_cast<size_t>(only)].position;
    const float f = Clamp01(Vec2::Dot(p, d) / d.SqrMagnitude());
    if (centre >= 0) {
      w[static_cast<size_t>(only)] = f;
      w[static_cast<size_t>(centre)] = 1 - f;
    } else {
      w[static_cast<size_t>(only)] = 1;
    }
  };
  // At a half turn the determinant below reaches zero, so the small margin also keeps nearly
  // opposite pairs out of the division.
  if (a < 0 || b < 0 || bestB - bestA >= kPi - 1e-4f) {
    // No pair encloses the point within a half turn: the nearer direction takes it alone.
    int only = a;
    if (a < 0 || (b >= 0 && bestB < -bestA)) only = b;
    project(only);
    return;
  }
  const Vec2 A = c[static_cast<size_t>(a)].position, B = c[static_cast<size_t>(b)].position;
  // Solves p = wa * A + wb * B. With A = (1, 0), B = (0, 1) and p = (0.25, 0.5) the weights are
  // 0.25 and 0.5, leaving 0.25 for the centre. Past the line from A to B, as at (2, 1), the sum is
  // 3 and scaling gives 2/3 and 1/3.
  const float det = A.x * B.y - A.y * B.x;
  float wa = (p.x * B.y - p.y * B.x) / det;
  float wb = (A.x * p.y - A.y * p.x) / det;
  wa = std::fmax(wa, 0.0f);
  wb = std::fmax(wb, 0.0f);
  const float sum = wa + wb;
  if (sum > 1 || centre < 0) {
    w[static_cast<size_t>(a)] = wa / sum;
    w[static_cast<size_t>(b)] = wb / sum;
  } else {
    w[static_cast<size_t>(a)] = wa;
    w[static_cast<size_t>(b)] = wb;
    w[static_cast<size_t>(centre)] = 1 - sum;
  }
}

void WeightsFreeformCartesian(const BlendTree& tree, Vec2 p, std::vector<float>& w) {
  const auto& c = tree.children;
  for (size_t i = 0; i < c.size(); ++i) {
    float h = 1;
    const Vec2 pi = c[i].position;
    for (size_t j = 0; j < c.size() && h > 0; ++j) {
      if (i == j) continue;
      const Vec2 ij = c[j].position - pi;
      const float len2 = ij.SqrMagnitude();
      if (len2 <= 0) continue;  // two children on one spot share it
      // The score falls from 1 at child i to 0 level with child j, and the strictest neighbour
      // decides. For children at (0, 0) and (1, 0), p = (0.25, 0) scores 0.75 and 0.25.
      h = std::fmin(h, Clamp01(1 - Vec2::Dot(p - pi, ij) / len2));
    }
    w[i] = h;
  }
  Normalise(w);
}

// Signed angle in radians from a to b.
float SignedAngleRad(Vec2 a, Vec2 b) { return std::atan2(a.x * b.y - a.y * b.x, Vec2::Dot(a, b)); }

// Scores children as the Cartesian version does, but in a space of relative speed and angle, so
// motions of similar direction blend even when their speeds differ.
void WeightsFreeformDirectional(const BlendTree& tree, Vec2 p, std::vector<float>& w) {
  const auto& c = tree.children;
  const float m = p.Magnitude();
  for (size_t i = 0; i < c.size(); ++i) {
    const Vec2 pi = c[i].position;
    const float mi = pi.Magnitude();
    float h = 1;
    for (size_t j = 0; j < c.size() && h > 0; ++j) {
      if (i == j) continue;
      const Vec2 pj = c[j].position;
      const float mj = pj.Magnitude();
      const float mean = (mi + mj) * 0.5f;
      if (mean <= kCentreEpsilon) continue;
      float angleIJ = 0, angleIP = 0;
      const bool iCentre = mi <= kCentreEpsilon, jCentre = mj <= kCentreEpsilon;
      const bool pCentre = m <= kCentreEpsilon;
      if (iCentre) {
        // From the centre every direction is the same distance away: the band is measured
        // along the point's own direction, so only the angle between it and pj matters.
        angleIJ = pCentre ? 0.0f : SignedAngleRad(p, pj);
      } else if (jCentre) {
        // Using the same angle for both makes a point that turns away from child i lose score
        // towards the centre, even at equal speed.
        angleIJ = angleIP = pCentre ? 0.0f : SignedAngleRad(pi, p);
      } else {
        angleIJ = SignedAngleRad(pi, pj);
        angleIP = pCentre ? 0.0f : SignedAngleRad(pi, p);
      }
      // Dividing by the mean makes the speed gap relative: speeds 1 and 3 differ by 1, as do 10
      // and 30.
      const Vec2 vij((mj - mi) / mean, kAngleWeight * angleIJ);
      const Vec2 vip((m - mi) / mean, kAngleWeight * angleIP);
      const float len2 = vij.SqrMagnitude();
      if (len2 <= 0) continue;
      h = std::fmin(h, Clamp01(1 - Vec2::Dot(vip, vij) / len2));
    }
    w[i] = h;
  }
  Normalise(w);
}

}  // namespace

void ComputeBlendWeights(const BlendTree& tree, float x, float y, std::vector<float>& weights) {
  weights.assign(tree.children.size(), 0.0f);
  if (tree.children.empty()) return;
  // A NaN or infinite parameter is read as 0, so it cannot spread through the divisions into the
  // weights.
  if (!std::isfinite(x)) x = 0;
  if (!std::isfinite(y)) y = 0;
  switch (tree.type) {
    case BlendTreeType::Simple1D: Weights1D(tree, x, weights); break;
    case BlendTreeType::SimpleDirectional2D: WeightsSimpleDirectional(tree, {x, y}, weights); break;
    case BlendTreeType::FreeformDirectional2D: WeightsFreeformDirectional(tree, {x, y}, weights); break;
    case BlendTreeType::FreeformCartesian2D: WeightsFreeformCartesian(tree, {x, y}, weights); break;
  }
}

}  // namespace eng
