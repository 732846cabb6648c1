/*
 * Moves a character between animator layers and swaps its controllers. SetLayer stops the running
 * fade, collects the layers that must end at 0, and either sets the weights at once or hands them
 * to the FadeLayers routine. SetRuntimeAnimatorController fills clipOverrides, SetClips edits that
 * list and ApplyOverrides passes it back, so the controller has to be installed before its clips
 * are replaced.
 */
#include "game/Entities/Rig/AnimatorController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Runtime.h"

namespace game {

void AnimatorController::Awake() {
  // An animator assigned beforehand is kept; otherwise the own object is searched before its
  // children.
  if (!animator) animator = GetComponent<eng::Animator>();
  if (!animator) animator = GetComponentInChildren<eng::Animator>(true);
}

float AnimatorController::GetLayerWeight(int layer) const {
  eng::Animator* a = animator.Get();
  if (!a || layer < 0 || layer >= a->LayerCount()) return 0.0f;
  return a->GetLayerWeight(layer);
}

void AnimatorController::SetLayerWeight(int layer, float weight) {
  eng::Animator* a = animator.Get();
  if (!a || layer < 0 || layer >= a->LayerCount()) return;
  a->SetLayerWeight(layer, weight);
}

void AnimatorController::StopFade() {
  if (c) StopRoutine(c);
  c = {};
}

void AnimatorController::SetLayer(int layer, float delay) {
  // Restarting a timed switch to the same layer would only prolong it. An instant one goes on, so
  // that it can cut a running fade short.
  if (delay > 0 && layer == currentLayer) return;
  // Whatever the running fade was taking out must end out too.
  std::vector<int> out;
  // Example: a fade from layer 0 to 1 is interrupted by a switch to 2. The list keeps 0 and gains
  // 1, so both sink while 2 rises. A switch back to 0 drops it from the list and only 1 sinks.
  if (c)
    for (int l : fadingOut_)
      if (l != layer) out.push_back(l);
  StopFade();
  fadingOut_.clear();
  if (currentLayer != layer && std::find(out.begin(), out.end(), currentLayer) == out.end())
    out.push_back(currentLayer);
  if (delay <= 0) {
    for (int l : out) SetLayerWeight(l, 0);
    SetLayerWeight(layer, 1);
    currentLayer = layer;
    return;
  }
  std::vector<Fade> fades;
  // Fades start from the present weights, so an interrupted one continues without a jump.
  fades.push_back({layer, GetLayerWeight(layer), 1.0f});
  for (int l : out) fades.push_back({l, GetLayerWeight(l), 0.0f});
  fadingOut_ = out;
  currentLayer = layer;
  c = StartRoutine(FadeLayers(std::move(fades), delay));
}

eng::Routine AnimatorController::FadeLayers(std::vector<Fade> fades, float time) {
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    // SetLayer passes only a positive time, so the division holds. With 0.5 s and a frame of 0.1 s
    // each step adds 0.2, and the clamp keeps a long last frame from overshooting.
    progress += GetRuntime().Time().DeltaTime() / time;
    const float s = eng::Clamp01(progress);
    for (const Fade& f : fades) SetLayerWeight(f.layer, f.from + s * (f.to - f.from));
  }
  fadingOut_.clear();
}

void AnimatorController::ResetAll() {
  // A fade still running would write its weights over the reset.
  StopFade();
  fadingOut_.clear();
  eng::Animator* a = animator.Get();
  if (a && DefaultAnimationController) {
    // As a freshly installed controller: every layer back in its default state and weight (a
    // seated, dead or leaving pose, or a layer some state switched on, does not outlive the
    // state that played it).
    a->SetRuntimeAnimatorController(DefaultAnimationController);
    a->Player().Reset();
  } else if (a) {
    // Without a default controller only the weights can be put back.
    for (int l = 0; l < a->LayerCount(); ++l) a->SetLayerWeight(l, l == 0 ? 1.0f : 0.0f);
  }
  currentLayer = 0;
}

void AnimatorController::SetRuntimeAnimatorController(std::shared_ptr<eng::AnimatorOverrideController> overrideController) {
  animatorOverrideController = std::move(overrideController);
  if (eng::Animator* a = animator.Get()) a->SetRuntimeAnimatorController(animatorOverrideController);
  clipOverrides = animatorOverrideController ? animatorOverrideController->GetOverrides() : std::vector<ClipPair>{};
}

void AnimatorController::SetClips(
    const std::vector<std::pair<std::string, std::shared_ptr<const eng::AnimationClip>>>& pairs) {
  for (const auto& pair : pairs) {
    const std::string& name = pair.first;
    // Matched by the base clip's name, not the replacement's, so the same clip can be replaced
    // again later.
    auto it = std::find_if(clipOverrides.begin(), clipOverrides.end(),
                           [&](const ClipPair& p) { return p.first && p.first->name == name; });
    if (it == clipOverrides.end()) {
      eng::Log::Error("{}: the animator controller has no clip '{}' to override", GetGameObject().Name(), name);
      continue;
    }
    it->second = pair.second;
  }
  ApplyOverrides();
}

void AnimatorController::ApplyOverrides() {
  if (animatorOverrideController) animatorOverrideController->ApplyOverrides(clipOverrides);
}

}  // namespace game
