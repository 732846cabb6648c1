/*
 * Keeps the playback state of a sound emitter: one main clip with a position, plus any number of
 * overlapping one-shots. Awake registers the source with the AudioWorld, and Update moves the
 * clocks through Advance unless that world is paused. The control methods change the same few
 * fields that Advance reads, and playSerial_ counts the starts, stops and seeks among them.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/audio/AudioWorld.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace eng {

namespace {
// Atomic, so that sources constructed on different threads still get different ids; the first is
// 1.
std::atomic<std::uint64_t> lastSourceId{0};
}

AudioSource::AudioSource() : id_(++lastSourceId) {}

void AudioSource::Awake() { AudioWorld::Of(GetRuntime()).Register(*this); }

// Runs on each enabling, not just the first, so a source switched off and on again starts from the
// top.
void AudioSource::OnEnable() {
  if (playOnAwake_ && clip_) Play();
}

// A disabled source falls silent, as players expect of a switched-off object.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
  if (AudioWorld::Of(GetRuntime()).Paused()) return;
  Advance(GetRuntime().Time().DeltaTime());
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  // Setting the clip already in place does not interrupt it.
  if (clip == clip_) return;
  playing_ = false;
  paused_ = false;
  time_ = 0;
  clip_ = std::move(clip);
}

void AudioSource::SetPitch(float pitch) {
  if (std::isfinite(pitch)) pitch_ = Clamp(pitch, 0.0f, 3.0f);
}

void AudioSource::SetVolume(float v) {
  if (std::isfinite(v)) volume_ = Clamp01(v);
}

void AudioSource::SetMinDistance(float d) {
  if (!std::isfinite(d)) return;
  minDistance_ = std::max(d, 0.0f);
  // Keeps min <= max by pushing the maximum up: a minimum of 10 over a maximum of 5 makes both 10.
  // SetMaxDistance yields to the minimum instead.
  if (maxDistance_ < minDistance_) maxDistance_ = minDistance_;
}

void AudioSource::SetMaxDistance(float d) {
  if (!std::isfinite(d)) return;
  maxDistance_ = std::max(d, minDistance_);
}

void AudioSource::Play() {
  if (!clip_) return;
  // Playing (or paused) restarts from the top; a stopped source starts where SetTime put it.
  if (playing_ || time_ >= clip_->Length()) time_ = 0;
  playing_ = true;
  paused_ = false;
  ++playSerial_;
}

// Silences the one-shots too and rewinds, unlike Pause, which keeps every position.
void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0;
  oneShots_.clear();
  ++playSerial_;
}

void AudioSource::Pause() {
  // With nothing sounding there is nothing to hold, and a flag set now would keep a later one-shot
  // from advancing.
  if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!clip || clip->Samples() == 0) return;
  // The scale may exceed 1 but not go below 0, and a non-finite one counts as 1. Each shot gets
  // its own number, so the same clip can overlap itself.
  oneShots_.push_back({++lastOneShot_, std::move(clip), std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 1.0f, 0.0});
}

bool AudioSource::IsPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::SetTime(float seconds) {
  if (!std::isfinite(seconds)) return;
  const float len = clip_ ? clip_->Length() : 0.0f;
  // Limited to the clip, so without one the position is 0. Seeking to the very end is allowed;
  // Play then starts from the top.
  time_ = std::clamp(static_cast<double>(seconds), 0.0, static_cast<double>(len));
  ++playSerial_;
}

int AudioSource::TimeSamples() const {
  return clip_ ? static_cast<int>(std::floor(time_ * clip_->Frequency())) : 0;
}

void AudioSource::SetTimeSamples(int frames) {
  // Frames become seconds at the clip's own rate: 22050 at 44100 Hz is 0.5 s.
  if (clip_) SetTime(static_cast<float>(std::max(frames, 0)) / clip_->Frequency());
}

Vec3 AudioSource::Position() const { return GetTransform().Position(); }

void AudioSource::Advance(float seconds) {
  if (paused_ || !(seconds > 0)) return;
  // Pitch scales the clock for the main clip and the one-shots alike: at pitch 2 a one-second clip
  // ends after half a second, and at 0 everything stands still.
  const double step = static_cast<double>(seconds) * pitch_;
  if (playing_ && clip_) {
    const double len = clip_->Length();
    time_ += step;
    // An empty clip ends at once, even when looping; fmod by a zero length would give NaN.
    if (len <= 0) {
      playing_ = false;
      time_ = 0;
    } else if (time_ >= len) {
      if (loop_) {
        // Keeps the overshoot so that loops stay in time, even if a step spans several rounds: 1.9
        // s plus 0.2 s in a 2 s clip goes on at 0.1 s. The wrap does not raise playSerial_.
        time_ = std::fmod(time_, len);
      } else {
        playing_ = false;
        time_ = 0;
      }
    }
  }
  // One-shots run on after the main clip has ended, never loop, and are dropped once they reach
  // their own length.
  for (OneShot& s : oneShots_) s.Time += step;
  std::erase_if(oneShots_, [](const OneShot& s) { return s.Time >= s.Clip->Length(); });
}

void AudioListener::Awake() { AudioWorld::Of(GetRuntime()).Register(*this); }

}  // namespace eng
