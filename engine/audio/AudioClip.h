#pragma once
// Sound data: interleaved float samples (-1..1) with a channel count and a sample rate.
// Clips come from content files (WAV, OGG Vorbis), from downloads, or are made in memory
// (tones and noise for tests and placeholders). The sample buffer is replaced, never changed
// in place, so a front end that still plays the old buffer is never disturbed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

inline constexpr int kMinAudioFrequency = 1000;
inline constexpr int kMaxAudioFrequency = 384000;
inline constexpr int kMaxAudioChannels = 8;

class AudioClip {
 public:
  // Channels clamped to 1..8, frequency to 1000..384000 Hz; a partial last frame is dropped.
  AudioClip(std::string name, int channels, int frequency, std::vector<float> samples);

  // Silence of `lengthFrames` frames.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthFrames, int channels, int frequency);
  // A sine tone (mono).
  static std::shared_ptr<AudioClip> Sine(std::string name, float hz, float seconds, int frequency = 44100,
                                         float amplitude = 0.5f);
  // White noise from a seed (mono, the same samples for the same seed).
  static std::shared_ptr<AudioClip> Noise(std::string name, float seconds, std::uint32_t seed = 1,
                                          int frequency = 44100, float amplitude = 0.5f);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Channels() const { return channels_; }
  int Frequency() const { return frequency_; }
  // Length in frames (one sample per channel) and in seconds.
  int Samples() const { return frames_; }
  float Length() const { return frequency_ > 0 ? static_cast<float>(frames_) / frequency_ : 0.0f; }

  // Interleaved samples; hold the pointer to keep a buffer alive while using it.
  std::shared_ptr<const std::vector<float>> Data() const { return data_; }
  float Sample(int frame, int channel) const;
  // Writes interleaved samples from `offsetFrames` on (cut at the clip's end). False when the
  // offset is outside the clip.
  bool SetData(const std::vector<float>& samples, int offsetFrames);
  std::uint64_t Revision() const { return revision_; }

 private:
  std::string name_;
  int channels_, frequency_, frames_ = 0;
  std::shared_ptr<const std::vector<float>> data_;
  std::uint64_t revision_ = 1;
};

}  // namespace eng
