#pragma once
// The day and night sound beds: cross-faded over 10 s when the time of day changes (the
// day's to 0.2 and the night's to 0 at dawn, the other way at dusk).
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/Enviroment/WheaterSystem/TimeSystem.h"

namespace eng {
class Runtime;
}

namespace game {

class AudioSourceController;

class EnviromentalSoundManager : public eng::Component {
 public:
  static constexpr float kBedVolume = 0.2f;
  static constexpr float kFadeSeconds = 10.0f;

  eng::Ref<AudioSourceController> Day, Night;

  void OnTimeOfDayChanged(TimeOfDay timeOfDay);

  void Awake() override;
  void OnDestroy() override;

 private:
  eng::ListenerId listener_ = 0;
};

// The two beds and the rain's sound, heard everywhere (not placed in the world).
void BuildAmbientSound(eng::Runtime& rt);

}  // namespace game
