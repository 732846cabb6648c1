/*
 * Turns one replicated switch into alternating lamps and a siren. The owner flips NV_On, its
 * change listener calls Apply, and Apply starts or stops the routine that swaps the lamps.
 * Spawning calls Apply once more with the current value, because a value set before the listener
 * was added raises no change for it.
 */
#include "game/Vehicles/EletricSystem/Sirens/GiroflexSystem.h"

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/net/Validation.h"
#include "engine/render/Light.h"
#include "engine/render/Renderer.h"
#include "game/Vehicles/EletricSystem/Lights/CarLightSystem.h"

namespace game {

std::shared_ptr<eng::AudioClip> SirenClip() {
  static const std::shared_ptr<eng::AudioClip> clip = [] {
    constexpr int kRate = 22050;
    constexpr float kSeconds = 3.0f;  // two sweeps up and down
    std::vector<float> samples(static_cast<std::size_t>(kRate * kSeconds));
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The sweep goes from 0 to 1 and back in 1.5 s: 650 Hz at t = 0, 1350 Hz at 0.75 s. The 3 s
      // clip therefore ends at the pitch it starts with and can loop.
      const double sweep = 0.5 - 0.5 * std::cos(2 * 3.14159265358979 * t / 1.5);
      const double hz = 650 + 700 * sweep;
      // Phase is summed per sample because the frequency keeps changing; sin(2π × hz × t) would
      // give wrong pitches during the sweep.
      phase += 2 * 3.14159265358979 * hz / kRate;
      // A little of the third harmonic gives it the horn's edge.
      samples[i] = static_cast<float>(0.45 * std::sin(phase) + 0.12 * std::sin(3 * phase));
    }
    return std::make_shared<eng::AudioClip>("Sirene", 1, kRate, std::move(samples));
  }();
  return clip;
}

void GiroflexSystem::Awake() {
  NV_On.Validate(eng::net::AnyValue<bool>());
  if (!ms) ms = GetComponent<eng::MeshRenderer>();
  if (!source) source = GetComponent<eng::AudioSource>();
  if (eng::AudioSource* s = source.Get()) {
    s->SetLoop(true);
    s->SetPlayOnAwake(false);
  }
}

void GiroflexSystem::OnNetworkSpawn() {
  // The guard keeps a second spawn from adding the listener twice.
  if (!listener_) listener_ = NV_On.OnValueChanged.Add([this](const bool&, const bool& on) { Apply(on); });
  Apply(NV_On.Value());  // a peer that joins sees and hears a beacon that is on
}

void GiroflexSystem::OnDestroy() { NV_On.OnValueChanged.Remove(listener_); }

void GiroflexSystem::Toggle() {
  if (!IsOwner()) return;
  NV_On = !NV_On.Value();
}

void GiroflexSystem::Show(bool right, bool left) {
  SetSlotEmission(ms.Get(), rightLightIndex, right);
  SetSlotEmission(ms.Get(), leftLightIndex, left);
  if (eng::Light* l = rightLight.Get()) l->SetEnabled(right);
  if (eng::Light* l = leftLight.Get()) l->SetEnabled(left);
}

void GiroflexSystem::Apply(bool on) {
  // Stopping first keeps a repeated "on" from leaving two routines that fight over the lamps.
  StopRoutine(flash_);
  flash_ = {};
  if (on && IsActiveAndEnabled()) {
    flash_ = StartRoutine(Flash());
    if (eng::AudioSource* s = source.Get()) s->Play();
    return;
  }
  Show(false, false);
  if (eng::AudioSource* s = source.Get()) s->Stop();
}

eng::Routine GiroflexSystem::Flash() {
  while (true) {
    Show(true, false);
    co_await eng::WaitForSeconds(kPhaseSeconds);
    Show(false, true);
    co_await eng::WaitForSeconds(kPhaseSeconds);
  }
}

}  // namespace game
