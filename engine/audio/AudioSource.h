#pragma once
// A sound player on an object. Its clock runs in the model: while playing, Time() advances
// by the frame's game time x pitch; a looping source wraps at the clip's end, a one-off
// source stops there. One-shots (PlayOneShot) play on top of the main clip, each with its
// own clock, and end on their own. The front end mixes what the model says is playing.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {

enum class AudioRolloffMode { Logarithmic, Linear };

class AudioSource : public Component {
 public:
  struct OneShot {
    std::uint64_t Id;
    std::shared_ptr<AudioClip> Clip;
    float VolumeScale;
    double Time;  // seconds into the clip
  };

  AudioSource();
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
  // Changing the clip stops the source (as players expect from a new song).
  void SetClip(std::shared_ptr<AudioClip> clip);
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  // 0..3 (0 holds the sound still).
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);
  float Volume() const { return volume_; }
  void SetVolume(float v);  // 0..1
  bool Mute() const { return mute_; }
  void SetMute(bool m) { mute_ = m; }
  bool PlayOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool p) { playOnAwake_ = p; }
  // 0 = flat (2D) .. 1 = fully placed in the world (3D).
  float SpatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(float b) { spatialBlend_ = Clamp01(b); }
  float MinDistance() const { return minDistance_; }
  float MaxDistance() const { return maxDistance_; }
  void SetMinDistance(float d);
  void SetMaxDistance(float d);
  AudioRolloffMode RolloffMode() const { return rolloff_; }
  void SetRolloffMode(AudioRolloffMode m) { rolloff_ = m; }
  int Priority() const { return priority_; }
  void SetPriority(int p) { priority_ = Clamp(p, 0, 256); }

  // Starts the clip from the beginning (or from Time() set while stopped). Without a clip
  // nothing plays.
  void Play();
  // Stops the clip and every one-shot; Time() goes back to 0.
  void Stop();
  void Pause();
  void UnPause();
  // Plays `clip` once on top, at volume x volumeScale. A null clip is ignored.
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);

  // Playing the clip or a one-shot, and not paused.
  bool IsPlaying() const;
  bool IsPaused() const { return paused_; }
  bool ClipPlaying() const { return playing_ && !paused_; }
  // Seconds into the clip; setting it seeks (clamped to the clip's length).
  float Time() const { return static_cast<float>(time_); }
  void SetTime(float seconds);
  int TimeSamples() const;
  void SetTimeSamples(int frames);
  const std::vector<OneShot>& OneShots() const { return oneShots_; }

  // World position (from the Transform).
  Vec3 Position() const;
  // Counts Play() and seeks, so a mixer knows when to jump to Time().
  std::uint64_t PlaySerial() const { return playSerial_; }
  // Process-unique id of this source (for the mixer's voices).
  std::uint64_t SourceId() const { return id_; }

  // Advances the clocks by `seconds` of game time (Update does this each frame).
  void Advance(float seconds);

 private:
  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float pitch_ = 1, volume_ = 1;
  bool mute_ = false, playOnAwake_ = true;
  float spatialBlend_ = 0, minDistance_ = 1, maxDistance_ = 500;
  AudioRolloffMode rolloff_ = AudioRolloffMode::Logarithmic;
  int priority_ = 128;
  bool playing_ = false, paused_ = false;
  double time_ = 0;
  std::vector<OneShot> oneShots_;
  std::uint64_t playSerial_ = 0, lastOneShot_ = 0;
  std::uint64_t id_;
};

// Where the world is heard from (the camera's object, usually).
class AudioListener : public Component {
 public:
  void Awake() override;
};

}  // namespace eng
