/*
 * Starts a source silent and moves its volume with one fade routine at a time. SetVolume stops the
 * running fade first, so two never write the volume together.
 */
#include "game/Misc/AudioSourceController.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"

namespace game {

void AudioSourceController::Awake() {
  if (!audio) audio = GetComponent<eng::AudioSource>();
  if (eng::AudioSource* a = audio.Get()) {
    a->SetVolume(0);
    a->Play();
  }
}

void AudioSourceController::SetVolume(float value, float time) {
  if (fade_) StopRoutine(fade_);
  fade_ = {};
  // The old fade is already stopped here, so a NaN or infinite value leaves the volume where it
  // had got to.
  if (!std::isfinite(value)) return;
  value = std::clamp(value, 0.0f, 1.0f);
  // Negated so that a NaN time is also applied at once.
  if (!(time > 0)) {
    if (eng::AudioSource* a = audio.Get()) a->SetVolume(value);
    return;
  }
  fade_ = StartRoutine(Fade(value, time));
}

eng::Routine AudioSourceController::Fade(float value, float time) {
  eng::AudioSource* a = audio.Get();
  if (!a) co_return;
  const float start = a->Volume();
  float p = 0;
  while (true) {
    p += GetRuntime().Time().DeltaTime() / time;
    const float k = std::clamp(p, 0.0f, 1.0f);
    // From 0.2 to 1, k = 0.5 gives 0.6.
    if (eng::AudioSource* now = audio.Get()) now->SetVolume(k >= 1 ? value : start + (value - start) * k);
    if (p >= 1) co_return;
    co_await eng::EndOfFrame();
  }
}

}  // namespace game
