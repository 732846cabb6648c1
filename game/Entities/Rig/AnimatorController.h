#pragma once
// The character's animator switches: which single animator layer is at full weight (with
// timed fades), going back to the default controller, and clip overrides (weapons, emotes and
// seats install override controllers whose clips replace the base clips by name).
//
// Only the engine Animator's forward declarations are used here, so this header may sit
// beside the animator sync of the replication layer.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class Animator;
class RuntimeAnimatorController;
class AnimatorOverrideController;
struct AnimationClip;
}  // namespace eng

namespace game {

class AnimatorController : public eng::Component {
 public:
  using ClipPair = std::pair<std::shared_ptr<const eng::AnimationClip>, std::shared_ptr<const eng::AnimationClip>>;

  eng::Ref<eng::Animator> animator;
  std::shared_ptr<eng::AnimatorOverrideController> animatorOverrideController;
  // The character's normal controller (set on the template).
  std::shared_ptr<const eng::RuntimeAnimatorController> DefaultAnimationController;
  // (base clip, replacement or none) for every clip of the installed override controller.
  std::vector<ClipPair> clipOverrides;
  // The single layer at full weight.
  int currentLayer = 0;
  // The running layer fade, if any.
  eng::RoutineHandle c;

  // Makes `layer` the one layer at full weight: at once when `delay` <= 0 (even if it is
  // already current), else fading it to 1 and the current layer to 0 over `delay` seconds
  // (nothing when it is already current). Either way a fade still running is stopped first,
  // so it never writes weights after the switch; a layer it was fading out is faded out (or
  // zeroed) with the current one.
  void SetLayer(int layer, float delay);
  // Puts the default controller back as it starts: every layer in its default state and at
  // its default weight (the base layer alone on), no fade running; currentLayer = 0.
  void ResetAll();
  // Installs an override controller and reads its current overrides.
  void SetRuntimeAnimatorController(std::shared_ptr<eng::AnimatorOverrideController> overrideController);
  // Replaces the override of each named base clip, then applies all overrides. Names the
  // installed controller does not have are logged and skipped.
  void SetClips(const std::vector<std::pair<std::string, std::shared_ptr<const eng::AnimationClip>>>& pairs);
  void ApplyOverrides();

  // Layer weight helpers (0 without an animator or for a layer it does not have).
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);
  bool Fading() const { return static_cast<bool>(c); }

  void Awake() override;

 private:
  struct Fade {
    int layer;
    float from;
    float to;
  };
  eng::Routine FadeLayers(std::vector<Fade> fades, float time);
  void StopFade();

  // Layers the running fade takes to 0 (so an interrupted fade leaves none half on).
  std::vector<int> fadingOut_;
};

}  // namespace game
