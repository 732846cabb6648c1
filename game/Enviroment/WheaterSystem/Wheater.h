#pragma once
// A weather kind: an object that is switched on while it is the room's weather. Switched
// on, it blends the sky tint, fog, clouds and sunlight towards its own values over 3 s and
// runs its own start; switched off, its end.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace game {

class AudioSourceController;

struct CloudConfig {
  eng::Rgba cloudColor{1, 1, 1, 1};
  float density = 1;
  float alpha = 0.77f;
};

class Wheater : public eng::Component {
 public:
  static constexpr float kBlendSeconds = 3.0f;

  eng::Rgba skyboxColor{1, 1, 1, 1};
  eng::Rgba FogColor{1, 1, 1, 1};
  CloudConfig cloudConfig;
  float sunIntensityMultiplier = 1;
  float fogStart = 50;
  float fogEnd = 1000;

  virtual eng::Routine OnWheaterStart();
  virtual void OnWheaterEnd() {}

  void OnEnable() override;
  void OnDisable() override;

 protected:
  eng::Routine StartWheater();
};

// Clear skies: the streets dry, fully wet to dry in 50 s.
class ExtraSunny final : public Wheater {
 public:
  static constexpr float kDryingPerSecond = 0.02f;
  void FixedUpdate() override;
};

// Rain: the streets wet in 16 s, the rain falls around the local player and is heard.
class Rainy final : public Wheater {
 public:
  static constexpr float kRainVolume = 0.4f;
  static constexpr float kRainHeight = 10.0f;  // the rain's emitter over the local player

  eng::Ref<eng::Transform> rainParticles;
  eng::Ref<AudioSourceController> rainAudio;

  eng::Routine OnWheaterStart() override;
  void OnWheaterEnd() override;
  void Update() override;

 private:
  void FadeRain(float volume, float seconds);
};

}  // namespace game
