/*
 * Drives the rig's constraints as a group or one at a time, with weights set at once or ramped
 * over time. Awake must run first, since it fills the parts array that weights and ramps go
 * through, while SetTargets uses the typed references directly. Each part has one ramp handle in
 * ramps_, and whatever sets a weight stops the ramps concerned first.
 */
#include "game/Entities/Rig/RiggingController.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Runtime.h"

namespace game {

void RiggingController::Awake() {
  rigs.clear();
  for (eng::Rig* r : GetGameObject().GetComponentsInChildren<eng::Rig>(true)) rigs.emplace_back(r);
  rigBuilder = GetComponent<eng::RigBuilder>();
  if (!rigBuilder) rigBuilder = GetComponentInChildren<eng::RigBuilder>(true);
  // The order has to match RigPart, whose values index both parts and ramps_.
  const eng::Ref<RigConfigConstraint> ordered[kRigPartCount] = {Head, Chest, Hips, LeftLeg, RightLeg, LeftArm, RightArm};
  for (int i = 0; i < kRigPartCount; ++i) {
    parts[static_cast<std::size_t>(i)] = ordered[i];
    if (RigConfigConstraint* c = ordered[i].Get()) c->Initialize();
  }
}

// Values outside the seven parts, RigPart::Length included, give null; SetWeight relies on this
// check before it indexes ramps_.
RigConfigConstraint* RiggingController::Part(RigPart part) const {
  const int i = static_cast<int>(part);
  if (i < 0 || i >= kRigPartCount) return nullptr;
  return parts[static_cast<std::size_t>(i)].Get();
}

void RiggingController::SetTargets(eng::Transform* head, eng::Transform* chest, eng::Transform* hips,
                                   eng::Transform* leftLeg, eng::Transform* leftLegHint, eng::Transform* rightLeg,
                                   eng::Transform* rightLegHint, eng::Transform* leftArm, eng::Transform* rightArm) {
  if (Head) Head->SetTarget(head);
  if (Chest) Chest->SetTarget(chest, nullptr);
  if (Hips) Hips->SetTarget(hips);
  if (LeftLeg) LeftLeg->SetTarget(leftLeg, leftLegHint);
  if (RightLeg) RightLeg->SetTarget(rightLeg, rightLegHint);
  if (LeftArm) LeftArm->SetTarget(leftArm, nullptr);
  if (RightArm) RightArm->SetTarget(rightArm, nullptr);
  // Weights and ramps are left alone here; the rebuild comes last, once the targets and the layer
  // are set.
  if (rigBuilder) {
    if (rigBuilder->LayerCount() > 0) rigBuilder->SetLayerActive(0, true);
    rigBuilder->Build();
  }
}

void RiggingController::ResetTargets() {
  StopRamps();
  for (auto& p : parts)
    if (RigConfigConstraint* c = p.Get()) {
      c->ClearTarget();
      c->SetWeight(0);
    }
  if (rigBuilder) rigBuilder->Build();
}

void RiggingController::SetWeights(float value) {
  StopRamps();
  for (auto& p : parts)
    if (RigConfigConstraint* c = p.Get()) c->SetWeight(value);
}

void RiggingController::SetWeight(RigPart part, float value, float time) {
  RigConfigConstraint* c = Part(part);
  if (!c) return;
  const int i = static_cast<int>(part);
  auto& ramp = ramps_[static_cast<std::size_t>(i)];
  // Stopped even for an immediate change, or the old ramp would overwrite the new value at the end
  // of the frame.
  if (ramp) StopRoutine(ramp);
  ramp = {};
  if (time <= 0) {
    c->SetWeight(value);
    return;
  }
  ramp = StartRoutine(Ramp(i, value, time));
}

float RiggingController::GetWeight(RigPart part) const {
  RigConfigConstraint* c = Part(part);
  return c ? c->Weight() : 0.0f;
}

bool RiggingController::IsRamping(RigPart part) const {
  const int i = static_cast<int>(part);
  return i >= 0 && i < kRigPartCount && static_cast<bool>(ramps_[static_cast<std::size_t>(i)]);
}

void RiggingController::StopRamps() {
  for (auto& r : ramps_) {
    if (r) StopRoutine(r);
    r = {};
  }
}

// Needs time above 0, which SetWeight ensures, because progress is divided by it. From 0.2 to 1
// over 0.5 s, a first frame of 0.1 s gives progress 0.2 and weight 0.2 + 0.8 * 0.2 = 0.36.
eng::Routine RiggingController::Ramp(int part, float value, float time) {
  RigConfigConstraint* c = parts[static_cast<std::size_t>(part)].Get();
  if (!c) co_return;
  const float start = c->Weight();
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    // Fetched again after each wait, as the wrapper may have gone in the meantime.
    c = parts[static_cast<std::size_t>(part)].Get();
    if (!c) co_return;
    progress += GetRuntime().Time().DeltaTime() / time;
    // The clamp keeps a long last frame from overshooting the value.
    c->SetWeight(start + (value - start) * eng::Clamp01(progress));
  }
}

}  // namespace game
