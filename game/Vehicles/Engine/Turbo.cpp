/*
 * Plays a turbo's whistle and release through one AudioSource. Each physics step compares the
 * accelerating flag with the last step's and swaps the clip only on a change. `charge` links the
 * two sounds: it sets the whistle's volume and the point where the release starts.
 */
#include "game/Vehicles/Engine/Turbo.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void Turbo::Awake() {
  vehicle = GetComponentInParent<Vehicle>();
  if (!source) source = GetComponent<eng::AudioSource>();
}

void Turbo::FixedUpdate() {
  const Vehicle* v = vehicle.Get();
  const Engine* engine = v ? v->engine.Get() : nullptr;
  eng::AudioSource* s = source.Get();
  if (!engine || !s) return;
  const float dt = GetRuntime().Time().FixedDeltaTime();
  const bool accelerating = engine->NV_Accelerating.Value();
  if (accelerating != lastAccelerating) {
    if (accelerating && chargeIn) {
      s->SetClip(chargeIn);
      s->SetLoop(true);
      s->Play();
    } else if (!accelerating && chargeOut) {
      const float length = chargeOut->Length();
      s->SetClip(chargeOut);
      s->SetLoop(false);
      s->SetVolume(1);
      // A charge of 0.4 starts a 0.7 s release at 0.42 s. Stopping 0.01 s short keeps the start
      // inside the clip.
      s->SetTime(willPlayMax ? 0.0f : std::clamp(length - length * charge, 0.0f, std::max(0.0f, length - 0.01f)));
      s->Play();
    }
  }
  if (accelerating) {
    const float span = engine->MaxRPM > 0 ? engine->MaxRPM : 1.0f;
    charge = std::clamp(charge + (engine->RPM() - engine->standbyrpm) / span * dt, 0.0f, 1.0f);
    s->SetVolume(charge);
  } else if (s->ClipPlaying() && s->Clip() && s->Clip()->Length() > 0) {
    // Reading the charge back from the play position lets a new press of the throttle carry on
    // from what is left.
    charge = std::clamp(1 - s->Time() / s->Clip()->Length(), 0.0f, 1.0f);
  } else {
    charge = 0;
  }
  if (!engine->NV_EngineOn.Value()) {
    s->SetVolume(0);
    charge = 0;
  }
  lastAccelerating = accelerating;
}

}  // namespace game
