/*
 * Turns the audio model's voices into interleaved stereo floats. SetVoices rebuilds the map of
 * playing voices and carries a play position over where the voice is still the same play of the
 * same clip; Mix adds the voices up and moves those positions on. Both hold the same mutex, so a
 * new list is swapped in between two mixes and not in the middle of one.
 */
#include "AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace frontend {

void AudioMixer::SetVoices(std::vector<eng::AudioVoice> voices) {
  std::lock_guard lock(mutex_);
  // Voices absent from the new list go away with the old map, which is how a stopped voice falls
  // silent.
  std::map<Key, Playing> next;
  for (eng::AudioVoice& v : voices) {
    // Mix dereferences the samples and divides by the channel count, so voices without them are
    // kept out here.
    if (!v.Samples || v.Channels < 1 || v.Frequency <= 0) continue;
    const Key key{v.SourceId, v.VoiceId};
    const double modelPos = v.Time * v.Frequency;
    auto it = playing_.find(key);
    Playing p;
    // Small drift is tolerated, since jumping to the model's time on every call would be heard as
    // clicks. For a 48000 Hz clip the limit is 7200 frames.
    if (it != playing_.end() && !it->second.finished && it->second.voice.PlaySerial == v.PlaySerial &&
        it->second.voice.Samples == v.Samples &&
        std::fabs(it->second.position - modelPos) <= kResyncSeconds * v.Frequency) {
      p.position = it->second.position;
    } else if (it != playing_.end() && it->second.finished && it->second.voice.PlaySerial == v.PlaySerial &&
               it->second.voice.Samples == v.Samples && !v.Loop) {
      continue;  // already played to the end; the model has not caught up yet
    } else {
      p.position = modelPos;
    }
    p.voice = std::move(v);
    next.emplace(key, std::move(p));
  }
  playing_ = std::move(next);
}

std::size_t AudioMixer::ActiveVoices() {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (auto& [k, p] : playing_) n += !p.finished;
  return n;
}

void AudioMixer::Mix(float* out, int frames) {
  std::fill(out, out + static_cast<std::size_t>(frames) * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (auto& [key, p] : playing_) {
    if (p.finished) continue;
    const eng::AudioVoice& v = p.voice;
    const std::vector<float>& s = *v.Samples;
    const int ch = v.Channels;
    const auto length = static_cast<double>(s.size() / ch);
    if (length < 1) {
      p.finished = true;
      continue;
    }
    // A 24000 Hz clip at pitch 1 on a 48000 Hz output moves 0.5 clip frames per output frame.
    const double step = static_cast<double>(v.Frequency) / rate_ * v.Pitch;
    // Constant-power-ish pan: the far side fades, the near side stays at full gain.
    const float left = v.Gain * std::min(1.0f, 1.0f - v.Pan);
    // With Pan 0.5 the left side gets half the gain and the right all of it.
    const float right = v.Gain * std::min(1.0f, 1.0f + v.Pan);
    for (int i = 0; i < frames; ++i) {
      if (p.position >= length) {
        if (v.Loop) {
          // Keeps the overshoot: 100.5 in a 100-frame loop goes on at 0.5.
          p.position = std::fmod(p.position, length);
        } else {
          // The entry stays in the map so that SetVoices can tell a clip that has ended from a new
          // one.
          p.finished = true;
          break;
        }
      }
      const auto i0 = static_cast<std::size_t>(p.position);
      // The last frame blends into the first one when looping, otherwise into itself, so no read
      // goes past the end.
      const std::size_t i1 = i0 + 1 < static_cast<std::size_t>(length) ? i0 + 1 : (v.Loop ? 0 : i0);
      const float t = static_cast<float>(p.position - static_cast<double>(i0));
      auto at = [&](std::size_t frame, int c) { return s[frame * ch + c]; };
      float l, r;
      if (ch == 1) {
        l = r = at(i0, 0) + (at(i1, 0) - at(i0, 0)) * t;
      } else {
        l = at(i0, 0) + (at(i1, 0) - at(i0, 0)) * t;
        r = at(i0, 1) + (at(i1, 1) - at(i0, 1)) * t;
      }
      out[2 * i] += l * left;
      out[2 * i + 1] += r * right;
      p.position += step;
    }
  }
  // Clamped after the sum, because several voices together can exceed full scale.
  for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace frontend
