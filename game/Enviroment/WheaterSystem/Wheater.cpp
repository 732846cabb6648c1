/*
 * Runs a weather kind while its object is active: it blends the shared sky, fog, cloud and sun
 * values towards the kind's own and does what is special to that kind. OnEnable starts the blend
 * and OnWheaterStart side by side; OnDisable calls OnWheaterEnd. The blend writes into the
 * WheaterSystem, its cloud generator and the day sky material. Sunny weather lowers WorldWetness
 * itself, while rain has the system raise it.
 */
#include "game/Enviroment/WheaterSystem/Wheater.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/Clouds/CloudGenerator.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"
#include "game/Misc/AudioSourceController.h"

namespace game {

void Wheater::OnEnable() {
  StartRoutine(StartWheater());
  StartRoutine(OnWheaterStart());
}

void Wheater::OnDisable() { OnWheaterEnd(); }

eng::Routine Wheater::OnWheaterStart() { co_await eng::NextFrame(); }

eng::Routine Wheater::StartWheater() {
  WheaterSystem* w = WheaterSystem::Instance();
  if (!w) co_return;
  // The tint is read from and written to the day sky (the one whose "_SkyTint" the
  // weather colours): the night sky has its own star tint.
  eng::Material* sky = w->daySkybox.get();
  // The blend starts from the values in force now, not from the previous kind's settings, so a
  // change in the middle of another blend does not jump.
  const eng::Rgba skyStart = sky ? sky->GetColor("_SkyTint") : eng::Rgba::White();
  const eng::Rgba cloudStart = w->CloudColorMultiplier, fogColorStart = w->FogColorMultiplier;
  CloudGenerator* clouds = w->cloudGenerator.Get();
  const float densityStart = clouds ? clouds->density : 0, alphaStart = clouds ? clouds->alpha : 0;
  const float sunStart = w->SunIntensityMultiplier, fogStartStart = w->fogStart, fogEndStart = w->fogEnd;
  float t = 0;
  while (true) {
    // Looked up again after each wait, since the system may be destroyed while the routine sleeps.
    w = WheaterSystem::Instance();
    if (!w) co_return;
    const float s = std::clamp(t, 0.0f, 1.0f);
    w->CloudColorMultiplier = eng::Rgba::Lerp(cloudStart, cloudConfig.cloudColor, s);
    w->FogColorMultiplier = eng::Rgba::Lerp(fogColorStart, FogColor, s);
    if (sky) sky->SetColor("_SkyTint", eng::Rgba::Lerp(skyStart, skyboxColor, s));
    if (clouds) {
      clouds->density = densityStart + (cloudConfig.density - densityStart) * s;
      clouds->alpha = alphaStart + (cloudConfig.alpha - alphaStart) * s;
    }
    w->SunIntensityMultiplier = sunStart + (sunIntensityMultiplier - sunStart) * s;
    w->fogStart = fogStartStart + (fogStart - fogStartStart) * s;
    w->fogEnd = fogEndStart + (fogEnd - fogEndStart) * s;
    co_await eng::NextPhysicsStep();
    // With a step of 0.02 s, t grows by about 0.0067; at t = 0.5 a fogEnd going from 1000 to 300
    // stands at 650.
    t += GetRuntime().Time().FixedDeltaTime() / kBlendSeconds;
    if (t >= 1) break;
  }
}

void ExtraSunny::FixedUpdate() {
  if (WheaterSystem* w = WheaterSystem::Instance())
    w->WorldWetness = std::clamp(w->WorldWetness - kDryingPerSecond * GetRuntime().Time().FixedDeltaTime(), 0.0f, 1.0f);
}

eng::Routine Rainy::OnWheaterStart() {
  if (WheaterSystem* w = WheaterSystem::Instance()) w->StartWetting();
  if (eng::Transform* rain = rainParticles.Get()) rain->GetGameObject().SetActive(true);
  FadeRain(kRainVolume, 5);
  co_await eng::NextFrame();
}

void Rainy::OnWheaterEnd() {
  // The wetting routine has no end of its own; left running, it would keep overwriting the drying
  // of the sunny weather.
  if (WheaterSystem* w = WheaterSystem::Instance()) w->StopWetting();
  if (eng::Transform* rain = rainParticles.Get()) rain->GetGameObject().SetActive(false);
  FadeRain(0, 3);
}

void Rainy::FadeRain(float volume, float seconds) {
  if (AudioSourceController* a = rainAudio.Get()) a->SetVolume(volume, seconds);
}

void Rainy::Update() {
  eng::Transform* rain = rainParticles.Get();
  // Before the local character exists (or after it went) the rain stays where it is.
  Player* owner = Player::Owner();
  if (!rain || !owner) return;
  rain->SetPosition(owner->GetTransform().Position() + eng::Vec3(0, kRainHeight, 0));
}

}  // namespace game
