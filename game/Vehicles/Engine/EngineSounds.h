#pragma once
// An engine's sound loops, made procedurally from a few numbers (no recordings): a train of
// exhaust pulses at the firing rate (RPM / 60 × cylinders / 2), each a short damped
// resonance, with uneven firing for a rough engine, breathing noise under load, and a low
// thump. Every loop holds a whole number of firing periods, so it repeats without a click.
//
//   idle        at idle RPM
//   up          on load at the reference RPM (MaxRPM - idle, the pitch-1 point of the engine)
//   down        off load at the reference RPM: softer, more burble
//   limiter     bouncing on the rev limiter at MaxRPM
//   limiterOff  the revs falling away after the limiter (played once)
//   start       the starter cranking and the engine catching (played once)
//
// Made once per model and process (mono, 22050 Hz).
#include <memory>
#include <string>

namespace eng {
class AudioClip;
}

namespace game {

struct EngineSoundSettings;

struct EngineSoundSet {
  std::shared_ptr<eng::AudioClip> up, down, idle, limiter, limiterOff, start;
};

inline constexpr int kEngineSoundRate = 22050;

const EngineSoundSet& EngineSoundsFor(const std::string& key, const EngineSoundSettings& sound, float idleRpm,
                                      float maxRpm);

// The firing frequency of an engine (Hz).
float FiringFrequency(float rpm, int cylinders);

}  // namespace game

namespace game {

// A turbocharger's whistle while it spools (a loop) and its release (played once).
struct TurboSoundSet {
  std::shared_ptr<eng::AudioClip> chargeIn, chargeOut;
};
const TurboSoundSet& TurboSounds();

}  // namespace game
