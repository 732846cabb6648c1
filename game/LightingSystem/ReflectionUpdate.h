#pragma once
// The reflection probe that follows the local player: moved to the player's camera pivot
// every frame and re-rendered on request twice a second (never every frame). Shown only
// while reflections are set to realistic ("ReflectionQuality" 1); the setting is applied
// when the probe is created and again whenever it changes.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class ReflectionProbe;
class Runtime;
}  // namespace eng

namespace game {

enum class ReflectionsQuality : int { Simple = 0, Realistic = 1 };
inline constexpr const char* kReflectionQualitySetting = "ReflectionQuality";

// Raised by the settings when the reflections choice changes (this runtime's).
eng::Event<ReflectionsQuality>& ReflectionQualityChanged();

class ReflectionUpdate : public eng::Component {
 public:
  static constexpr float kRenderInterval = 0.5f;  // real seconds

  eng::Ref<eng::GameObject> reflectionProbeObj;
  eng::Ref<eng::ReflectionProbe> probe;
  int MaxLayer = 0, MinLayer = 0;
  eng::Ref<eng::GameObject> baseReflectionProbeObj;  // reserved

  void OnQualityChanged(ReflectionsQuality quality);
  // Switches the probe to render only when asked.
  void rp();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Routine Render();
  eng::ListenerId listener_ = 0;
};

}  // namespace game
