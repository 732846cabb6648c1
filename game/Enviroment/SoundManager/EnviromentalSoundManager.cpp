/*
 * Cross-fades looping day and night sounds as the weather system's time of day changes, and builds
 * the objects that play them. BuildAmbientSound makes three sources, gives the manager the day and
 * night ones and hands the rain one to the rainy weather, which fades it itself. Awake subscribes
 * to TimeOfDayChanged and OnDestroy unsubscribes, so the weather system has to exist first.
 */
#include "game/Enviroment/SoundManager/EnviromentalSoundManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "game/Enviroment/SoundManager/AmbientClips.h"
#include "game/Enviroment/WheaterSystem/Wheater.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Misc/AudioSourceController.h"

namespace game {

void EnviromentalSoundManager::Awake() {
  WheaterSystem* w = WheaterSystem::Instance();
  if (!w) {
    eng::Log::Error("ambient sound: no weather system to follow");
    return;
  }
  listener_ = w->TimeOfDayChanged.Add([this](TimeOfDay t) { OnTimeOfDayChanged(t); });
  // Already known (a manager made after the clock's first pass): start with it.
  if (w->timeOfDay != TimeOfDay::Null) OnTimeOfDayChanged(w->timeOfDay);
}

void EnviromentalSoundManager::OnDestroy() {
  // The weather system may already be gone by now; then there is no event left to leave.
  if (WheaterSystem* w = WheaterSystem::Instance()) w->TimeOfDayChanged.Remove(listener_);
}

void EnviromentalSoundManager::OnTimeOfDayChanged(TimeOfDay timeOfDay) {
  if (timeOfDay == TimeOfDay::Null) return;
  const bool night = timeOfDay == TimeOfDay::Night;
  // Both beds get a new target on each change, even the one going silent; otherwise the two would
  // sound together.
  if (AudioSourceController* d = Day.Get()) d->SetVolume(night ? 0.0f : kBedVolume, kFadeSeconds);
  if (AudioSourceController* n = Night.Get()) n->SetVolume(night ? kBedVolume : 0.0f, kFadeSeconds);
}

void BuildAmbientSound(eng::Runtime& rt) {
  auto bed = [&rt](eng::GameObject& parent, const char* name, std::shared_ptr<eng::AudioClip> clip) {
    eng::GameObject& go = rt.CreateObject(name, &parent.GetTransform());
    auto& source = go.AddComponent<eng::AudioSource>();
    source.SetClip(std::move(clip));
    source.SetLoop(true);
    source.SetSpatialBlend(0);
    return &go.AddComponent<AudioSourceController>();
  };
  rt.Build("Sons do ambiente", [&](eng::GameObject& root) {
    AudioSourceController* day = bed(root, "Dia", DayBedClip());
    AudioSourceController* night = bed(root, "Noite", NightBedClip());
    AudioSourceController* rain = bed(root, "Chuva", RainClip());
    EnviromentalSoundManager& m = root.AddComponent<EnviromentalSoundManager>();
    m.Day = day;
    m.Night = night;
    // Kind 1 is expected to be the rain; if it is not a Rainy, the cast gives null and no weather
    // drives this source.
    if (WheaterSystem* w = WheaterSystem::Instance())
      if (auto* rainy = dynamic_cast<Rainy*>(w->WheaterAt(1))) rainy->rainAudio = rain;
  });
}

}  // namespace game
