/*
 * Runs a rig's constraints on top of the animated pose and undoes them again each frame. Evaluate
 * is the entry: it builds on first use, asks whether any constraint has weight, resets the bones
 * through TakeOrRestore and then solves layer by layer. Build and Evaluate share the saved local
 * poses, and two flags, solvedLast_ and savedStale_, decide whether that saved pose is put back or
 * taken anew.
 */
#include "engine/anim/rig/RigBuilder.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Runtime.h"

namespace eng {

int RigBuilder::AddLayer(Rig& rig, bool active) {
  layers_.push_back({&rig, active});
  built_ = false;
  return static_cast<int>(layers_.size()) - 1;
}

void RigBuilder::SetLayerActive(int layer, bool active) {
  if (layer < 0 || layer >= LayerCount()) return;
  layers_[static_cast<size_t>(layer)].active = active;
}

bool RigBuilder::IsLayerActive(int layer) const {
  return layer >= 0 && layer < LayerCount() && layers_[static_cast<size_t>(layer)].active;
}

bool RigBuilder::AnimatorWroteThisFrame() {
  // The animator above is found once (and again if it goes).
  if (!animator_) animator_ = GetComponentInParent<Animator>();
  const Animator* a = animator_.Get();
  return a && a->LastPoseFrame() == GetRuntime().Time().FrameCount();
}

// Taking happens at most once per frame. A second Evaluate in the same frame finds the bones
// already constrained, so it must restore; taking them again would make the constrained pose the
// new starting point.
void RigBuilder::TakeOrRestore() {
  const std::int64_t frame = GetRuntime().Time().FrameCount();
  // After frames with nothing solved the bones hold the plain animated pose, whoever wrote it.
  if ((AnimatorWroteThisFrame() || savedStale_) && lastTakenFrame_ != frame) {
    savedStale_ = false;
    for (Saved& s : saved_)
      if (Transform* t = s.transform.Get()) {
        s.position = t->LocalPosition();
        s.rotation = t->LocalRotation();
      }
    lastTakenFrame_ = frame;
    return;
  }
  for (const Saved& s : saved_)
    if (Transform* t = s.transform.Get()) t->SetLocalPositionAndRotation(s.position, s.rotation);
}

void RigBuilder::Build() {
  // Back to the unconstrained pose first, so offsets and the saved pose are taken from it.
  TakeOrRestore();
  // Layers found here stay in the list, so a later Build collects from them again and does not
  // search for new rigs.
  if (layers_.empty())
    for (Rig* r : GetGameObject().GetComponentsInChildren<Rig>()) layers_.push_back({r, true});
  std::vector<Transform*> transforms;
  std::vector<RigConstraint*> constraints;
  // Inactive layers are collected and saved too, so SetLayerActive can switch one on without a
  // rebuild.
  for (const RigLayer& layer : layers_) {
    Rig* rig = layer.rig.Get();
    if (!rig) continue;
    rig->Collect();
    for (const Ref<RigConstraint>& c : rig->Constraints())
      if (RigConstraint* p = c.Get()) {
        p->ConstrainedTransforms(transforms);
        constraints.push_back(p);
      }
  }
  // Several constraints may write the same bone; sorting by address brings duplicates together so
  // each is saved once. The order is free because local poses do not depend on one another.
  std::sort(transforms.begin(), transforms.end());
  transforms.erase(std::unique(transforms.begin(), transforms.end()), transforms.end());
  saved_.clear();
  for (Transform* t : transforms)
    if (t) saved_.push_back({t, t->LocalPosition(), t->LocalRotation()});
  for (RigConstraint* c : constraints) c->OnRigBuild();
  built_ = true;
}

void RigBuilder::Evaluate() {
  if (!built_) Build();
  // Visits each constraint that counts, with rig weight times its own (0.5 and 0.5 give 0.25), and
  // stops as soon as the callback returns true. The same walk therefore serves as a question (stop
  // at the first) and as the solving pass (never stop).
  auto solving = [&](auto&& each) {
    for (const RigLayer& layer : layers_) {
      if (!layer.active) continue;
      Rig* rig = layer.rig.Get();
      if (!rig || !rig->IsActiveAndEnabled() || rig->Weight() <= 0) continue;
      for (const Ref<RigConstraint>& ref : rig->Constraints()) {
        RigConstraint* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) continue;
        const float w = rig->Weight() * c->Weight();
        if (w > 0 && each(*c, w)) return true;
      }
    }
    return false;
  };
  // Nothing to solve now nor last frame: the bones already hold the animated pose.
  if (!solvedLast_ && !solving([](RigConstraint&, float) { return true; })) {
    savedStale_ = true;
    return;
  }
  TakeOrRestore();
  // Cleared before the pass and set by any solve. When the last layer goes off, one more
  // evaluation still gets past the early return and restores the bones; only the next one is idle.
  solvedLast_ = false;
  solving([&](RigConstraint& c, float w) {
    c.Solve(w);
    solvedLast_ = true;
    return false;
  });
}

// The animator found earlier may no longer be above this object, so the next query searches again.
void RigBuilder::OnTransformParentChanged() { animator_.Reset(); }

}  // namespace eng
