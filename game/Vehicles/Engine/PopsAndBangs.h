#pragma once
// Exhaust pops. At the rev limiter the owner now and then flips `pops` (the hotter the
// engine, the more often: 1 in (60 - trunc(T / 70 x 20)) per physics step); every peer shows
// the exhaust's flame for 0.05 s and plays the pop on each change. A car lifting off the
// throttle at high revs bangs: each step with the throttle at 0, a draw r in
// [3 x idle, MaxRPM] bangs when r < RPM / 2. A change is the event; a late joiner sees no pop.
#include <memory>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {
class AudioClip;
class AudioSource;
}  // namespace eng

namespace game {

class Vehicle;
struct CarLookSettings;

// Adds a car's exhaust (under the back, on the left): the limiter's flame and pops and the
// lift-off bangs.
void AddCarExhaust(eng::GameObject& root, const CarLookSettings& look);

// Short generated exhaust bangs (three of them), and the limiter's pop.
const std::vector<std::shared_ptr<eng::AudioClip>>& BangClips();

class PopsAndBangs : public eng::NetworkBehaviour {
 public:
  static constexpr float kFlashSeconds = 0.05f;

  eng::NetworkVariable<bool> pops{this, false, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  eng::Ref<eng::GameObject> visual;
  eng::Ref<eng::AudioSource> source;
  eng::Ref<Vehicle> vehicle;
  int popCount = 0;  // pops shown on this peer

  // The chance per step at the limiter is 1 in this many (for an engine at `temperature`).
  static int LimiterOdds(float temperature);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

 private:
  eng::Routine Flash();
  eng::ListenerId listener_ = 0;
};

class PopsAndBangsCar : public eng::NetworkBehaviour {
 public:
  eng::NetworkVariable<bool> pops{this, false, eng::NetworkReadPermission::Everyone, eng::NetworkWritePermission::Owner};
  std::vector<std::shared_ptr<eng::AudioClip>> bangs;
  eng::Ref<eng::AudioSource> thisAudioSource;
  eng::Ref<Vehicle> vehicle;
  int bangCount = 0;  // bangs played on this peer

  // The chance per step of a bang while coasting at `rpm`.
  static float LiftOffChance(float rpm, float idle, float maxRpm);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void FixedUpdate() override;

 private:
  eng::ListenerId listener_ = 0;
};

}  // namespace game
