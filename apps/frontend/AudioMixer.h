#pragma once
// Mixes the audio model's voices into stereo float samples. The main thread hands over the
// voices each frame (SetVoices); the audio thread pulls samples (Mix). Each voice keeps its
// own play position, resampled by clip rate x pitch / output rate with linear
// interpolation; it jumps to the model's time when the source was (re)started or sought, or
// when the two drift apart by more than kResyncSeconds. Looping voices wrap; others end.
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/audio/AudioWorld.h"

namespace frontend {

inline constexpr double kResyncSeconds = 0.15;

class AudioMixer {
 public:
  explicit AudioMixer(int outputRate = 48000) : rate_(outputRate > 0 ? outputRate : 48000) {}

  // Main thread: what should be heard now.
  void SetVoices(std::vector<eng::AudioVoice> voices);
  // Audio thread: fills `frames` stereo frames (interleaved left, right), clamped to -1..1.
  void Mix(float* out, int frames);
  int OutputRate() const { return rate_; }
  std::size_t ActiveVoices();

 private:
  struct Playing {
    eng::AudioVoice voice;
    double position = 0;  // in the clip's frames
    bool finished = false;
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;

  int rate_;
  std::mutex mutex_;
  std::map<Key, Playing> playing_;
};

}  // namespace frontend
