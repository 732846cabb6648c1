/*
 * Analytic two-bone and aim solving. SolveTwoBoneIK measures the chain as it stands, has
 * SolveTwoBonePositions place the middle joint and tip by triangle geometry, then turns the two
 * upper transforms onto those points, root first. Lengths come from the current pose, so the bones
 * are turned and not stretched. AimRotation stands apart and works on plain rotations without
 * touching a Transform.
 */
#include "engine/anim/IKSolvers.h"

#include <cmath>

namespace eng {

namespace {
constexpr float kTiny = 1e-6f;

// A direction perpendicular to `dir`, for a chain that gives no bend plane of its own.
Vec3 AnyPerpendicular(Vec3 dir) {
  // A `dir` along Forward leaves nothing after the projection, and Up cannot be parallel to it as
  // well.
  Vec3 p = Vec3::ProjectOnPlane(Vec3::Forward(), dir);
  if (p.SqrMagnitude() < 1e-8f) p = Vec3::ProjectOnPlane(Vec3::Up(), dir);
  return p.Normalized();
}
}  // namespace

TwoBonePositions SolveTwoBonePositions(Vec3 root, float a, float b, Vec3 target, Vec3 pole) {
  TwoBonePositions out;
  Vec3 d = target - root;
  float dist = d.Magnitude();
  Vec3 dir;
  if (dist < kTiny) {
    // With the target on the root there is no direction to follow, so the chain is laid towards
    // the pole, or downwards when the pole is on the root too.
    dir = (pole - root).Normalized();
    if (dir.SqrMagnitude() < 0.5f) dir = Vec3::Down();
    dist = 0;
  } else {
    dir = d / dist;
  }
  const float maxReach = a + b;
  const float minReach = std::fabs(a - b);
  out.reachable = dist <= maxReach && dist >= minReach;
  const float reach = Clamp(dist, minReach, maxReach);
  // Distance along the root-target line to the foot of the middle joint, and its height.
  float x = reach > kTiny ? (a * a - b * b + reach * reach) / (2 * reach) : 0.0f;
  x = Clamp(x, -a, a);
  // With a = 3, b = 4 and reach 5, x is (9 - 16 + 25) / 10 = 1.8 and h is 2.4. Rounding on a
  // straight chain could push x past a, so the clamp and fmax keep the root real.
  const float h = std::sqrt(std::fmax(0.0f, a * a - x * x));
  Vec3 bend = Vec3::ProjectOnPlane(pole - root, dir);
  bend = bend.SqrMagnitude() > 1e-10f ? bend.Normalized() : AnyPerpendicular(dir);
  out.mid = root + dir * x + bend * h;
  out.tip = root + dir * reach;
  return out;
}

void SolveTwoBoneIK(Transform& root, Transform& mid, Transform& tip, const TwoBoneIKGoal& goal) {
  const float posW = Clamp01(goal.positionWeight);
  const float rotW = Clamp01(goal.rotationWeight);
  if (posW > 0) {
    const Vec3 a = root.Position();
    const Vec3 b = mid.Position();
    const Vec3 c = tip.Position();
    const float la = (b - a).Magnitude();
    const float lb = (c - b).Magnitude();
    if (la > kTiny && lb > kTiny) {
      // The weight moves the target and not the finished rotations: at 0.5 the chain is solved
      // exactly for the point halfway between tip and goal.
      const Vec3 target = Vec3::Lerp(c, goal.targetPosition, posW);
      Vec3 pole = b;
      if (goal.hasHint) pole = Vec3::Lerp(b, goal.hintPosition, Clamp01(goal.hintWeight));
      const TwoBonePositions p = SolveTwoBonePositions(a, la, lb, target, pole);
      root.SetRotation(Quat::FromToRotation(b - a, p.mid - a) * root.Rotation());
      // Read again because turning the root has carried the middle joint and the tip along; the
      // old b and c no longer hold.
      const Vec3 b2 = mid.Position();
      const Vec3 c2 = tip.Position();
      mid.SetRotation(Quat::FromToRotation(c2 - b2, p.tip - b2) * mid.Rotation());
    }
  }
  // Comes after the position solve, since turning the parents also turns the tip.
  if (rotW > 0) tip.SetRotation(Quat::Slerp(tip.Rotation(), goal.targetRotation, rotW));
}

Quat AimRotation(Quat rotation, Vec3 aimAxis, Vec3 direction, Vec3 upAxis, Vec3 worldUp, float maxAngle) {
  const Vec3 current = (rotation * aimAxis).Normalized();
  Vec3 dir = direction.Normalized();
  if (current.SqrMagnitude() < 0.5f || dir.SqrMagnitude() < 0.5f) return rotation;
  const float angle = Vec3::Angle(current, dir);
  // Turning 90 degrees with a cap of 30 goes a third of the way. The twist below then uses this
  // capped direction.
  if (maxAngle < 180 && angle > maxAngle && angle > 0) dir = Vec3::Slerp(current, dir, Clamp(maxAngle, 0.0f, 180.0f) / angle);
  Quat q = Quat::FromToRotation(current, dir) * rotation;
  if (upAxis.SqrMagnitude() > 0 && worldUp.SqrMagnitude() > 0) {
    const Vec3 up = Vec3::ProjectOnPlane(q * upAxis, dir);
    const Vec3 want = Vec3::ProjectOnPlane(worldUp, dir);
    if (up.SqrMagnitude() > 1e-8f && want.SqrMagnitude() > 1e-8f) {
      // Both lie across the aim direction, so turning one onto the other turns about it and
      // keeps the aim.
      const Quat twist = Vec3::Angle(up, want) > 179.9f ? Quat::AngleAxis(180, dir) : Quat::FromToRotation(up, want);
      q = twist * q;
    }
  }
  return q;
}

}  // namespace eng
