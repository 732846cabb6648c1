#include "game/Vehicles/Engine/EngineSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "game/Vehicles/Vehicle/Car/CarSettings.h"

namespace game {

namespace {

constexpr float kPi = 3.14159265358979f;

// A small deterministic generator, so a model sounds the same on every run and peer.
struct Noise {
  std::uint32_t state;
  explicit Noise(std::uint32_t seed) : state(seed ? seed : 1) {}
  float Next() {  // -1..1
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// How one pulse train sounds.
struct Voice {
  float rpm = 1000;
  float load = 1;        // 0 off load .. 1 full load
  float resonance = 250;  // Hz of the exhaust's ring
  float decay = 0.5f;    // share of a firing period the ring lasts
  float roughness = 0.3f;
  float noise = 0.3f;
  float thump = 0.5f;
};

// One pulse of the train at time t after it fired.
float Pulse(const Voice& v, float t, float period, float jitterGain, float noiseSample) {
  const float tau = std::max(1e-4f, v.decay * period);
  const float ring = std::exp(-t / tau) * std::sin(2 * kPi * v.resonance * t);
  const float body = std::exp(-t / (tau * 2.5f)) * std::sin(kPi * std::min(1.0f, t / (period * 0.9f)));
  const float breath = std::exp(-t / (tau * 0.6f)) * noiseSample * v.noise;
  return jitterGain * (ring * (0.55f + 0.45f * v.load) + body * v.thump + breath);
}

// `periods` firing periods of a steady voice (the loop repeats exactly).
std::vector<float> Steady(const Voice& v, int cylinders, int periods, std::uint32_t seed) {
  const float f = FiringFrequency(v.rpm, cylinders);
  const float period = 1.0f / f;
  const int length = std::max(1, static_cast<int>(std::lround(periods * period * kEngineSoundRate)));
  // Each firing's strength and timing wobble repeat with the loop.
  Noise rng(seed);
  std::vector<float> gain(static_cast<std::size_t>(periods)), shift(static_cast<std::size_t>(periods));
  for (int i = 0; i < periods; ++i) {
    gain[static_cast<std::size_t>(i)] = 1 + v.roughness * 0.45f * rng.Next();
    // Uneven firing within a cycle (a cylinder a little late) and some scatter.
    shift[static_cast<std::size_t>(i)] = period * v.roughness * (0.08f * rng.Next() + ((i % cylinders) == 0 ? 0.05f : 0.0f));
  }
  std::vector<float> noise(static_cast<std::size_t>(length));
  for (float& s : noise) s = rng.Next();
  std::vector<float> out(static_cast<std::size_t>(length), 0.0f);
  const float loopSeconds = static_cast<float>(length) / kEngineSoundRate;
  // Pulses reach across the loop's end: the ones of the last periods wrap to its start.
  const int reach = 3;
  for (int i = -reach; i < periods; ++i) {
    const int k = ((i % periods) + periods) % periods;
    const float at = i * (loopSeconds / periods) + shift[static_cast<std::size_t>(k)];
    const int first = std::max(0, static_cast<int>(std::floor(at * kEngineSoundRate)));
    const int last = std::min(length - 1, static_cast<int>(std::ceil((at + reach * period) * kEngineSoundRate)));
    for (int s = first; s <= last; ++s) {
      const float t = static_cast<float>(s) / kEngineSoundRate - at;
      if (t < 0) continue;
      out[static_cast<std::size_t>(s)] += Pulse(v, t, period, gain[static_cast<std::size_t>(k)], noise[static_cast<std::size_t>(s)]);
    }
  }
  return out;
}

// A gentle low-pass run twice round the loop, so it starts where it ends.
void LowPass(std::vector<float>& s, float cutoff) {
  if (s.empty()) return;
  const float a = 1 - std::exp(-2 * kPi * cutoff / kEngineSoundRate);
  float y = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (float& x : s) {
      y += a * (x - y);
      if (pass == 1) x = y;
    }
}

void Normalize(std::vector<float>& s, float peak) {
  float m = 0;
  for (float x : s) m = std::max(m, std::fabs(x));
  if (m <= 0) return;
  for (float& x : s) x *= peak / m;
}

std::shared_ptr<eng::AudioClip> Clip(std::string name, std::vector<float> samples) {
  return std::make_shared<eng::AudioClip>(std::move(name), 1, kEngineSoundRate, std::move(samples));
}

// A voice whose RPM moves from `from` to `to` over `seconds` (one-shots).
std::vector<float> Sweep(Voice v, int cylinders, float from, float to, float seconds, float fade, std::uint32_t seed) {
  const int length = static_cast<int>(seconds * kEngineSoundRate);
  std::vector<float> out(static_cast<std::size_t>(length), 0.0f);
  Noise rng(seed);
  float t = 0;
  while (t < seconds) {
    const float u = t / seconds;
    v.rpm = from + (to - from) * u;
    const float period = 1.0f / FiringFrequency(v.rpm, cylinders);
    const float gain = (1 + v.roughness * 0.4f * rng.Next()) * (1 - fade * u);
    const int first = static_cast<int>(t * kEngineSoundRate);
    const int last = std::min(length - 1, static_cast<int>((t + 3 * period) * kEngineSoundRate));
    for (int s = first; s <= last; ++s) {
      const float dt = static_cast<float>(s) / kEngineSoundRate - t;
      if (dt >= 0) out[static_cast<std::size_t>(s)] += Pulse(v, dt, period, gain, rng.Next());
    }
    t += period;
  }
  return out;
}

EngineSoundSet Make(const EngineSoundSettings& s, float idleRpm, float maxRpm, std::uint32_t seed) {
  EngineSoundSet set;
  const int c = s.cylinders;
  const float refRpm = std::max(idleRpm + 100, maxRpm - idleRpm);
  const float ring = 160 + 420 * s.brightness;
  const float peak = 0.6f * s.volume;
  // Loops of about a second: a whole number of firing periods.
  const auto periodsFor = [&](float rpm, float seconds) {
    return std::max(4, static_cast<int>(std::lround(FiringFrequency(rpm, c) * seconds)));
  };
  {
    Voice v{idleRpm, 0.3f, ring * 0.7f, 0.55f, s.roughness * 1.2f, s.intake * 0.3f, 0.9f};
    auto x = Steady(v, c, periodsFor(idleRpm, 1.0f), seed + 1);
    LowPass(x, 1800 + 1500 * s.brightness);
    Normalize(x, peak * 0.8f);
    set.idle = Clip("Motor lenta", std::move(x));
  }
  {
    Voice v{refRpm, 1.0f, ring, 0.4f, s.roughness, 0.25f + s.intake, 0.55f};
    auto x = Steady(v, c, periodsFor(refRpm, 1.0f), seed + 2);
    LowPass(x, 3000 + 4000 * s.brightness);
    Normalize(x, peak);
    set.up = Clip("Motor acelerando", std::move(x));
  }
  {
    Voice v{refRpm, 0.15f, ring * 0.75f, 0.3f, s.roughness * 1.5f, 0.05f + s.intake * 0.2f, 0.35f};
    auto x = Steady(v, c, periodsFor(refRpm, 1.0f), seed + 3);
    LowPass(x, 1600 + 2000 * s.brightness);
    Normalize(x, peak * 0.6f);
    set.down = Clip("Motor desacelerando", std::move(x));
  }
  {
    // At the limit the ignition is cut a dozen times a second.
    Voice v{maxRpm, 1.0f, ring * 1.1f, 0.4f, s.roughness, 0.3f + s.intake, 0.5f};
    const int periods = periodsFor(maxRpm, 0.75f);
    auto x = Steady(v, c, periods, seed + 4);
    const float chop = 12;
    const int cycles = std::max(1, static_cast<int>(std::lround(chop * static_cast<float>(x.size()) / kEngineSoundRate)));
    for (std::size_t i = 0; i < x.size(); ++i) {
      const float phase = std::fmod(static_cast<float>(i) * cycles / static_cast<float>(x.size()), 1.0f);
      x[i] *= phase < 0.55f ? 1.0f : 0.15f;
    }
    LowPass(x, 3500 + 3500 * s.brightness);
    Normalize(x, peak);
    set.limiter = Clip("Limitador", std::move(x));
  }
  {
    Voice v{maxRpm, 0.2f, ring, 0.35f, s.roughness * 1.5f, 0.1f, 0.4f};
    auto x = Sweep(v, c, maxRpm, maxRpm * 0.55f, 0.9f, 0.95f, seed + 5);
    LowPass(x, 2500 + 2500 * s.brightness);
    Normalize(x, peak * 0.8f);
    set.limiterOff = Clip("Limitador solto", std::move(x));
  }
  {
    // The starter (a fast, even whirr) and the engine catching and settling to idle.
    std::vector<float> x(static_cast<std::size_t>(0.55f * kEngineSoundRate), 0.0f);
    Noise rng(seed + 6);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const float t = static_cast<float>(i) / kEngineSoundRate;
      const float crank = 0.5f + 0.5f * std::sin(2 * kPi * 9 * t);
      x[i] = 0.35f * crank * (std::sin(2 * kPi * 140 * t) * 0.6f + rng.Next() * 0.4f);
    }
    Voice v{idleRpm * 1.6f, 0.6f, ring * 0.8f, 0.5f, s.roughness * 1.3f, s.intake * 0.3f, 0.9f};
    auto caught = Sweep(v, c, idleRpm * 1.8f, idleRpm, 0.6f, 0.3f, seed + 7);
    Normalize(caught, 1);
    x.insert(x.end(), caught.begin(), caught.end());
    LowPass(x, 2500);
    Normalize(x, peak * 0.8f);
    set.start = Clip("Partida", std::move(x));
  }
  return set;
}

}  // namespace

const TurboSoundSet& TurboSounds() {
  static std::once_flag once;
  static TurboSoundSet set;
  std::call_once(once, [] {
    Noise rng(77);
    {
      // The whistle: a thin tone over hiss, a whole number of cycles long.
      const float hz = 2600;
      const int cycles = static_cast<int>(hz * 0.5f);
      const int length = static_cast<int>(std::lround(cycles / hz * kEngineSoundRate));
      std::vector<float> x(static_cast<std::size_t>(length));
      for (int i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / kEngineSoundRate;
        x[static_cast<std::size_t>(i)] = 0.5f * std::sin(2 * kPi * hz * t) + 0.2f * rng.Next();
      }
      LowPass(x, 6000);
      Normalize(x, 0.25f);
      set.chargeIn = Clip("Turbo carregando", std::move(x));
    }
    {
      // The release: a burst of air that thins out.
      const int length = static_cast<int>(0.7f * kEngineSoundRate);
      std::vector<float> x(static_cast<std::size_t>(length));
      float y = 0;
      for (int i = 0; i < length; ++i) {
        const float t = static_cast<float>(i) / kEngineSoundRate;
        y += 0.35f * (rng.Next() - y);
        x[static_cast<std::size_t>(i)] = y * std::exp(-t * 5) * (t < 0.01f ? t / 0.01f : 1.0f);
      }
      Normalize(x, 0.35f);
      set.chargeOut = Clip("Turbo aliviando", std::move(x));
    }
  });
  return set;
}

float FiringFrequency(float rpm, int cylinders) { return std::max(1.0f, rpm) / 60.0f * std::max(1, cylinders) / 2.0f; }

const EngineSoundSet& EngineSoundsFor(const std::string& key, const EngineSoundSettings& sound, float idleRpm,
                                      float maxRpm) {
  static std::mutex mutex;
  static std::map<std::string, EngineSoundSet> cache;
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::uint32_t seed = 2166136261u;
  for (char ch : key) seed = (seed ^ static_cast<unsigned char>(ch)) * 16777619u;
  return cache.emplace(key, Make(sound, idleRpm, maxRpm, seed)).first->second;
}

}  // namespace game
