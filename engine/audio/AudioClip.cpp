/*
 * Builds clips in memory and gives bounds-checked access to their samples. The factories work out
 * a buffer and pass it to the constructor, which settles the limits and the frame count that the
 * accessors rely on. After that the buffer is shared and read-only: SetData swaps in an edited
 * copy and raises the revision.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>

namespace eng {

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(std::clamp(channels, 1, kMaxAudioChannels)),
      frequency_(std::clamp(frequency, kMinAudioFrequency, kMaxAudioFrequency)) {
  // Keeps the size a multiple of the channel count, which Sample's indexing needs: 7 stereo
  // samples become 6, or 3 frames.
  samples.resize(samples.size() - samples.size() % channels_);
  frames_ = static_cast<int>(samples.size() / channels_);
  data_ = std::make_shared<const std::vector<float>>(std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthFrames, int channels, int frequency) {
  // Clamped here as well as in the constructor, since the buffer is sized with it; otherwise 10
  // channels would allocate more frames than asked for once cut to 8.
  const int ch = std::clamp(channels, 1, kMaxAudioChannels);
  return std::make_shared<AudioClip>(std::move(name), ch, frequency,
                                     std::vector<float>(static_cast<std::size_t>(std::max(lengthFrames, 0)) * ch, 0.0f));
}

std::shared_ptr<AudioClip> AudioClip::Sine(std::string name, float hz, float seconds, int frequency, float amplitude) {
  // Clamped before the frame count is derived, so that the tone keeps its length and pitch at the
  // rate the clip really gets. Half a second at 44100 Hz makes 22050 frames.
  frequency = std::clamp(frequency, kMinAudioFrequency, kMaxAudioFrequency);
  const int n = std::max(0, static_cast<int>(std::lround(seconds * frequency)));
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * i / frequency);
  return std::make_shared<AudioClip>(std::move(name), 1, frequency, std::move(s));
}

std::shared_ptr<AudioClip> AudioClip::Noise(std::string name, float seconds, std::uint32_t seed, int frequency,
                                            float amplitude) {
  frequency = std::clamp(frequency, kMinAudioFrequency, kMaxAudioFrequency);
  const int n = std::max(0, static_cast<int>(std::lround(seconds * frequency)));
  std::vector<float> s(n);
  // The xorshift steps below never leave zero, so seed 0 is replaced and gives the same noise as
  // seed 1.
  std::uint32_t x = seed ? seed : 1;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Maps the 32-bit state to -1..1 before scaling. Seed 1 first yields 270369, which at
    // amplitude 0.5 is about -0.49994.
    s[i] = amplitude * (static_cast<float>(x) / 4294967295.0f * 2.0f - 1.0f);
  }
  return std::make_shared<AudioClip>(std::move(name), 1, frequency, std::move(s));
}

float AudioClip::Sample(int frame, int channel) const {
  if (frame < 0 || frame >= frames_ || channel < 0 || channel >= channels_) return 0.0f;
  // Frames lie one after another with their channels side by side: frame 2, channel 1 of a stereo
  // clip is index 5.
  return (*data_)[static_cast<std::size_t>(frame) * channels_ + channel];
}

bool AudioClip::SetData(const std::vector<float>& samples, int offsetFrames) {
  if (offsetFrames < 0 || offsetFrames >= frames_) return false;
  // Copying the whole buffer leaves holders of the old Data() pointer with unchanged samples, at
  // the cost of a full copy per call.
  auto copy = std::make_shared<std::vector<float>>(*data_);
  const std::size_t start = static_cast<std::size_t>(offsetFrames) * channels_;
  // With 4 stereo frames and offset 3, start is 6 and only 2 samples fit; the rest of the input is
  // ignored.
  const std::size_t n = std::min(samples.size(), copy->size() - start);
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n), copy->begin() + static_cast<std::ptrdiff_t>(start));
  data_ = std::move(copy);
  ++revision_;
  return true;
}

}  // namespace eng
