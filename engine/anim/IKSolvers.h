#pragma once
// Analytic solvers shared by the Animator's IK pass and the rig constraints.
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace eng {

// Where the middle joint and the tip of a two-bone chain go so that the tip reaches
// `target`: out of reach, the chain lies straight and points at it; too close, it folds as
// far as its bones allow. It bends in the plane through the root, the target and `pole` (a
// point the middle joint leans towards, such as a knee or elbow hint).
struct TwoBonePositions {
  Vec3 mid, tip;
  bool reachable = true;
};
TwoBonePositions SolveTwoBonePositions(Vec3 root, float upperLength, float lowerLength, Vec3 target, Vec3 pole);

struct TwoBoneIKGoal {
  Vec3 targetPosition;
  Quat targetRotation;
  float positionWeight = 1;
  float rotationWeight = 0;
  bool hasHint = false;
  Vec3 hintPosition;
  float hintWeight = 1;
};

// Turns root and mid (world rotations) so the tip reaches the goal, blended by its weights;
// the tip takes the goal's rotation by rotationWeight. Without a hint the chain keeps the
// bend plane of its current pose. Bones of zero length are left alone.
void SolveTwoBoneIK(Transform& root, Transform& mid, Transform& tip, const TwoBoneIKGoal& goal);

// `rotation` turned so that its local `aimAxis` points along `direction`, then twisted about
// that direction so that its local `upAxis` leans towards `worldUp` (no twist when worldUp or
// upAxis is zero, or parallel to the direction). `maxAngle` (degrees) caps how far the aim
// axis may turn from where it pointed.
Quat AimRotation(Quat rotation, Vec3 aimAxis, Vec3 direction, Vec3 upAxis, Vec3 worldUp, float maxAngle = 180);

}  // namespace eng
