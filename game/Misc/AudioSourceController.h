#pragma once
// A volume fader for the audio source on the same object (rain, ambient sounds): the source
// starts playing silent when the fader is created, and SetVolume fades it to a new volume.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace eng {
class AudioSource;
}

namespace game {

class AudioSourceController : public eng::Component {
 public:
  eng::Ref<eng::AudioSource> audio;

  // Fades the volume from where it is to `value` over `time` seconds of frame time (at once
  // when `time` <= 0), stopping a fade that still runs. The last frame of the fade leaves
  // the volume exactly at `value`.
  void SetVolume(float value, float time);
  bool Fading() const { return static_cast<bool>(fade_); }

  void Awake() override;

 private:
  eng::Routine Fade(float value, float time);
  eng::RoutineHandle fade_;
};

}  // namespace game
