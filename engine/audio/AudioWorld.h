#pragma once
// A runtime's sound: its sources and listener, the master volume (apart from each source's
// own volume), pause, the clip downloader, and the voices a front end should mix now.
//
//   AudioWorld& audio = AudioWorld::Of(runtime);   // or AudioWorld::Current()
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"

namespace eng {

class Runtime;
class AudioDownloader;

// One sound to mix: a source's clip or one of its one-shots.
struct AudioVoice {
  std::uint64_t SourceId = 0;
  std::uint64_t VoiceId = 0;  // 0 for the source's clip, else the one-shot's id
  std::shared_ptr<const AudioClip> Clip;
  std::shared_ptr<const std::vector<float>> Samples;
  int Channels = 1, Frequency = 44100;
  double Time = 0;       // seconds into the clip, as the model has it
  std::uint64_t PlaySerial = 0;
  float Pitch = 1;
  float Gain = 1;        // volume x one-shot scale x distance x master (0 when muted)
  float Pan = 0;         // -1 left .. 1 right
  bool Loop = false;
};

class AudioWorld {
 public:
  AudioWorld();
  ~AudioWorld();
  static AudioWorld& Of(Runtime& runtime);
  static AudioWorld& Current();

  // 0..1, applied on top of every source's volume. NaN is refused.
  float MasterVolume() const { return master_; }
  void SetMasterVolume(float v);
  // While paused no source advances and nothing is heard.
  bool Paused() const { return paused_; }
  void SetPaused(bool p) { paused_ = p; }

  void Register(AudioSource& s);
  void Register(AudioListener& l);
  std::vector<AudioSource*> Sources();
  // The first active, enabled listener (null if none: sounds are heard flat).
  AudioListener* Listener();

  // What a listener at `listenerPos` facing `listenerRight` hears of `s` (before master).
  static float DistanceGain(const AudioSource& s, Vec3 listenerPos);
  static float PanFor(const AudioSource& s, Vec3 listenerPos, Vec3 listenerRight);
  // Every playing clip and one-shot with its gain and pan (master applied; empty while paused).
  std::vector<AudioVoice> Voices();

  // Clip downloads (default: web GET through the device layer). Tests may install their own.
  AudioDownloader& Downloader();
  void SetDownloader(std::unique_ptr<AudioDownloader> d);

 private:
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  float master_ = 1;
  bool paused_ = false;
  std::unique_ptr<AudioDownloader> downloader_;
};

}  // namespace eng
