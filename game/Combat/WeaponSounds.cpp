// The weapons' sounds, made from numbers: a shot is a burst of noise (the crack) over a low
// falling tone (the thump), both dying away quickly; a reload is a few short metallic clicks.
#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"
#include "game/Combat/WeaponCatalogue.h"

namespace game {

namespace {

constexpr int kRate = 44100;

// A small deterministic generator (the same sound for the same weapon on every run).
struct Noise {
  std::uint32_t s;
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

void Normalise(std::vector<float>& samples, float peak) {
  float most = 0;
  for (float v : samples) most = std::max(most, std::fabs(v));
  if (most <= 0) return;
  for (float& v : samples) v *= peak / most;
}

}  // namespace

std::shared_ptr<eng::AudioClip> MakeShotSound(const WeaponLook& look, std::uint32_t seed) {
  const int frames = static_cast<int>(look.shotSeconds * kRate);
  std::vector<float> out(static_cast<std::size_t>(frames));
  Noise noise{seed * 2654435761u + 1};
  float low = 0, phase = 0;
  for (int i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float crackEnv = std::exp(-t * 38.0f);
    const float thumpEnv = std::exp(-t * 9.0f / look.shotSeconds * 0.35f);
    const float n = noise.Next();
    low += (n - low) * 0.08f;  // a darker noise under the crack
    const float hz = look.thump * (1.0f + 1.5f * std::exp(-t * 30.0f));
    phase += 2.0f * eng::kPi * hz / kRate;
    const float attack = eng::Clamp01(t / 0.002f);
    out[static_cast<std::size_t>(i)] =
        attack * (look.crack * n * crackEnv + (1 - look.crack) * 0.8f * std::sin(phase) * thumpEnv + 0.5f * low * thumpEnv);
  }
  Normalise(out, 0.9f);
  return std::make_shared<eng::AudioClip>("Tiro", 1, kRate, std::move(out));
}

std::shared_ptr<eng::AudioClip> MakeReloadSound(const WeaponLook& look, std::uint32_t seed) {
  const float gap = 0.28f;
  const int frames = static_cast<int>((0.15f + gap * look.reloadClicks) * kRate);
  std::vector<float> out(static_cast<std::size_t>(frames));
  Noise noise{seed * 40503u + 7};
  for (int c = 0; c < look.reloadClicks; ++c) {
    const int start = static_cast<int>((0.05f + gap * c) * kRate);
    const float ring = 2200.0f + 700.0f * c;
    for (int i = 0; i < static_cast<int>(0.09f * kRate) && start + i < frames; ++i) {
      const float t = static_cast<float>(i) / kRate;
      const float env = std::exp(-t * 70.0f);
      out[static_cast<std::size_t>(start + i)] +=
          env * (0.6f * noise.Next() + 0.5f * std::sin(2.0f * eng::kPi * ring * t));
    }
  }
  Normalise(out, 0.6f);
  return std::make_shared<eng::AudioClip>("Recarga", 1, kRate, std::move(out));
}

}  // namespace game
