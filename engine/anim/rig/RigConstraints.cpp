/*
 * Solves three kinds of constraint by reading source transforms in world space and writing a
 * blended result to the constrained bones. For aim and parent, OnRigBuild records offsets from the
 * unconstrained pose and Solve applies them to wherever the sources are now; the two-bone limb
 * keeps nothing between frames. In each, the weight passed in scales how far the bones leave the
 * pose they had on entry.
 */
#include "engine/anim/rig/RigConstraints.h"

#include <cmath>

#include "engine/anim/IKSolvers.h"
#include "engine/core/Transform.h"

namespace eng {

namespace {

// The weighted mean position of the live sources; false when they weigh nothing.
bool MeanSource(const std::vector<WeightedTransform>& sources, Vec3& out, float& totalWeight) {
  Vec3 sum;
  totalWeight = 0;
  for (const WeightedTransform& s : sources) {
    const Transform* t = s.transform.Get();
    if (!t || !(s.weight > 0)) continue;
    sum += t->Position() * s.weight;
    totalWeight += s.weight;
  }
  if (totalWeight <= 0) return false;
  out = sum / totalWeight;
  return true;
}

}  // namespace

// ---- Multi-aim ------------------------------------------------------------------------------

void MultiAimConstraint::SetTarget(Transform* target) {
  Sources.clear();
  if (target) Sources.push_back({target, 1});
}

void MultiAimConstraint::OnRigBuild() {
  // Reset first, so that a rebuild without MaintainOffset, or without a usable source, drops the
  // old offset.
  offset_ = Quat::Identity();
  Transform* bone = ConstrainedObject.Get();
  Vec3 target;
  float total = 0;
  if (!MaintainOffset || !bone || !MeanSource(Sources, target, total)) return;
  const Quat current = bone->Rotation();
  const Quat aimed = AimRotation(current, AimAxis, target - bone->Position(), UpAxis, WorldUp);
  // The rotation left over after aiming, in the aimed bone's own frame. Solve multiplies it back
  // on the right, so aimed * offset_ gives the build rotation again while nothing has moved.
  offset_ = Quat::Inverse(aimed) * current;
}

void MultiAimConstraint::Solve(float weight) {
  Transform* bone = ConstrainedObject.Get();
  Vec3 target;
  float total = 0;
  if (!bone || !MeanSource(Sources, target, total)) return;
  const Quat current = bone->Rotation();
  const Vec3 dir = target - bone->Position();
  // Closer than about 0.00001 units the direction to the target means nothing, so the bone keeps
  // its pose.
  if (dir.SqrMagnitude() < 1e-10f) return;
  // MaxAngle limits the aim alone; the offset is added after it and can carry the bone beyond the
  // cone.
  const Quat aimed = AimRotation(current, AimAxis, dir, UpAxis, WorldUp, MaxAngle) * offset_;
  // Sources totalling less than 1 weaken the aim, more than 1 does not strengthen it: weight 0.5
  // with a total of 0.5 turns the bone a quarter of the way, with a total of 3 half of it.
  bone->SetRotation(Quat::Slerp(current, aimed, Clamp01(weight * std::fmin(total, 1.0f))));
}

void MultiAimConstraint::ConstrainedTransforms(std::vector<Transform*>& out) const {
  if (Transform* t = ConstrainedObject.Get()) out.push_back(t);
}

// ---- Multi-parent ---------------------------------------------------------------------------

void MultiParentConstraint::SetTarget(Transform* target) {
  Sources.clear();
  if (target) Sources.push_back({target, 1});
}

// Offsets are matched to Sources by index, so reordering the sources calls for a new build.
void MultiParentConstraint::OnRigBuild() {
  offsets_.assign(Sources.size(), Offset{});
  Transform* obj = ConstrainedObject.Get();
  if (!obj) return;
  for (size_t i = 0; i < Sources.size(); ++i) {
    const Transform* s = Sources[i].transform.Get();
    if (!s) continue;
    const Quat inv = Quat::Inverse(s->Rotation());
    // Stored in the source's rotated frame, so that it swings around with the source when Solve
    // turns it back. The source's scale plays no part.
    if (MaintainPositionOffset) offsets_[i].position = inv * (obj->Position() - s->Position());
    if (MaintainRotationOffset) offsets_[i].rotation = inv * obj->Rotation();
  }
}

void MultiParentConstraint::Solve(float weight) {
  Transform* obj = ConstrainedObject.Get();
  if (!obj) return;
  // Sources added since the build get a default offset instead of an index past the end; earlier
  // entries keep theirs.
  if (offsets_.size() != Sources.size()) offsets_.resize(Sources.size(), Offset{});
  Vec3 pos;
  // Starts at all zeros, not at identity, because it is a running sum that is normalized at the
  // end.
  Quat rot{0, 0, 0, 0};
  float total = 0;
  const Quat current = obj->Rotation();
  for (size_t i = 0; i < Sources.size(); ++i) {
    const Transform* s = Sources[i].transform.Get();
    const float w = Sources[i].weight;
    if (!s || !(w > 0)) continue;
    const Quat sr = s->Rotation();
    pos += (s->Position() + sr * offsets_[i].position) * w;
    Quat q = sr * offsets_[i].rotation;
    // q and -q are the same rotation, but summed with opposite signs they would cancel. Each is
    // flipped to the side of the current rotation before it is added.
    if (Quat::Dot(q, current) < 0) q = {-q.x, -q.y, -q.z, -q.w};
    rot = {rot.x + q.x * w, rot.y + q.y * w, rot.z + q.z * w, rot.w + q.w * w};
    total += w;
  }
  if (total <= 0) return;
  // The mean is taken over the total, while the total itself sets the pull: two sources of 0.25 at
  // full weight move the object halfway to their mean.
  const float amount = Clamp01(weight * std::fmin(total, 1.0f));
  if (ConstrainPosition) obj->SetPosition(Vec3::Lerp(obj->Position(), pos / total, amount));
  if (ConstrainRotation) obj->SetRotation(Quat::Slerp(current, Quat::Normalize(rot), amount));
}

void MultiParentConstraint::ConstrainedTransforms(std::vector<Transform*>& out) const {
  if (Transform* t = ConstrainedObject.Get()) out.push_back(t);
}

// ---- Two-bone IK ----------------------------------------------------------------------------

void TwoBoneIKConstraint::SetTarget(Transform* target, Transform* hint) {
  Target = target;
  Hint = target ? hint : nullptr;
}

// Gathers the goal in world space and leaves the bending to SolveTwoBoneIK. A missing joint or
// target leaves the limb in its animated pose; a missing hint only leaves the goal without one.
void TwoBoneIKConstraint::Solve(float weight) {
  Transform* root = Root.Get();
  Transform* mid = Mid.Get();
  Transform* tip = Tip.Get();
  const Transform* target = Target.Get();
  if (!root || !mid || !tip || !target) return;
  TwoBoneIKGoal goal;
  goal.targetPosition = target->Position();
  goal.targetRotation = target->Rotation();
  // Each goal weight is clamped before the constraint's weight scales it, so 2 counts as 1 and the
  // product stays within 0..1.
  goal.positionWeight = Clamp01(TargetPositionWeight) * weight;
  goal.rotationWeight = Clamp01(TargetRotationWeight) * weight;
  if (const Transform* hint = Hint.Get()) {
    goal.hasHint = HintWeight > 0;
    goal.hintPosition = hint->Position();
    goal.hintWeight = Clamp01(HintWeight) * weight;
  }
  SolveTwoBoneIK(*root, *mid, *tip, goal);
}

// All three joints are listed because the solver is handed all three; one left out would not be
// put back to the animated pose between frames.
void TwoBoneIKConstraint::ConstrainedTransforms(std::vector<Transform*>& out) const {
  for (const Ref<Transform>* r : {&Root, &Mid, &Tip})
    if (Transform* t = r->Get()) out.push_back(t);
}

}  // namespace eng
