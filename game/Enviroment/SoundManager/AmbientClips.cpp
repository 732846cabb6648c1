/*
 * Synthesises the rain, day and night loops as mono samples in code. Each function builds its clip
 * on the first call, passes it through Make, which blends the loop's end, and returns the same
 * shared clip from then on. The random sounds use fixed seeds.
 */
#include "game/Enviroment/SoundManager/AmbientClips.h"

#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Random.h"

namespace game {
namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.2831853f;

// Fades the loop's last 0.1 s into its start, so it wraps without a click.
void CloseLoop(std::vector<float>& s) {
  const std::size_t n = static_cast<std::size_t>(kRate / 10);
  // Needs room for two separate 0.1 s stretches of 2205 samples each; shorter sounds stay as they
  // are.
  if (s.size() < 2 * n) return;
  for (std::size_t i = 0; i < n; ++i) {
    const float k = static_cast<float>(i) / static_cast<float>(n);
    s[s.size() - n + i] = s[s.size() - n + i] * (1 - k) + s[i] * k;
  }
}

std::shared_ptr<eng::AudioClip> Make(const char* name, std::vector<float> s) {
  CloseLoop(s);
  return std::make_shared<eng::AudioClip>(name, 1, kRate, std::move(s));
}

}  // namespace

std::shared_ptr<eng::AudioClip> RainClip() {
  static const auto clip = [] {
    eng::Random rng(41);
    std::vector<float> s(static_cast<std::size_t>(kRate * 4));
    float low = 0, band = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const float white = rng.Range(-1.0f, 1.0f);
      low += 0.25f * (white - low);  // a soft hiss
      band += 0.05f * (low - band);
      // The difference of a faster and a slower low-pass filter leaves the band between them,
      // without the deep rumble.
      float v = 0.5f * (low - band);
      if (rng.Range(0, 900) == 0) v += rng.Range(0.2f, 0.5f);  // the odd drop close by
      s[i] = v;
    }
    return Make("Chuva", std::move(s));
  }();
  return clip;
}

std::shared_ptr<eng::AudioClip> DayBedClip() {
  static const auto clip = [] {
    eng::Random rng(7);
    std::vector<float> s(static_cast<std::size_t>(kRate * 8));
    float low = 0;
    // Far traffic: a deep murmur; birds: short rising chirps now and then.
    for (std::size_t i = 0; i < s.size(); ++i) {
      low += 0.01f * (rng.Range(-1.0f, 1.0f) - low);
      s[i] = 2.5f * low;
    }
    for (int chirp = 0; chirp < 14; ++chirp) {
      // The latest chirp starts at 7.5 s and lasts 1/12 s, so it ends before the blended last 0.1
      // s of the 8 s loop.
      const std::size_t at = static_cast<std::size_t>(rng.Range(0.0f, 7.5f) * kRate);
      const float f0 = rng.Range(2200.0f, 3600.0f);
      const std::size_t len = kRate / 12;
      for (std::size_t k = 0; k < len && at + k < s.size(); ++k) {
        const float t = static_cast<float>(k) / kRate, u = static_cast<float>(k) / static_cast<float>(len);
        // The first sine swells from silence and back, so a chirp has no hard edges. Since the
        // added pitch grows along with t, the heard pitch climbs by 1800 Hz, for example from 2200
        // to 4000.
        s[at + k] += 0.18f * std::sin(u * 3.14159f) * std::sin(kTwoPi * (f0 + 900 * u) * t);
      }
    }
    return Make("Dia", std::move(s));
  }();
  return clip;
}

std::shared_ptr<eng::AudioClip> NightBedClip() {
  static const auto clip = [] {
    std::vector<float> s(static_cast<std::size_t>(kRate * 4));
    // Crickets: a 4.2 kHz tone pulsed in trills of four, twice a second.
    for (std::size_t i = 0; i < s.size(); ++i) {
      const float t = static_cast<float>(i) / kRate;
      const float trill = std::fmod(t, 0.5f);
      // Four slots of 0.04 s, each sounding for its first 0.022 s. At t = 0.57 the trill is at
      // 0.07, which is 0.03 into its second slot, so it is silent.
      const float pulse = trill < 0.16f && std::fmod(trill, 0.04f) < 0.022f ? 1.0f : 0.0f;
      s[i] = 0.12f * pulse * std::sin(kTwoPi * 4200 * t) + 0.04f * std::sin(kTwoPi * 3100 * t) * pulse;
    }
    return Make("Noite", std::move(s));
  }();
  return clip;
}

}  // namespace game
