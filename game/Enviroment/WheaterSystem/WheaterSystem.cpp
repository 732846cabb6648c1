/*
 * Keeps the room's clock and weather kind as replicated values and turns them into light, fog,
 * sky, lightmaps and wet streets. After the network spawn the server moves the clock once a second
 * and draws a new weather every few minutes; each peer reacts through OnTimeChanged and
 * OnCurrentWheaterChanged. The active weather object writes the colour multipliers, sun factor and
 * fog distances, which ApplyLighting combines with the curves over the day on each physics step.
 * OnNetworkSpawn must take the ambient colours before it calls ApplyLighting, which writes them
 * back.
 */
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "game/Enviroment/Clouds/CloudGenerator.h"
#include "game/Enviroment/WheaterSystem/Wheater.h"

namespace game {
namespace {

struct InstanceTag {};
// The slot is kept per runtime, not per process. It is empty before Awake and after OnDestroy, so
// callers of Instance have to check for null.
eng::Ref<WheaterSystem>& InstanceSlot() { return eng::PerRuntime<eng::Ref<WheaterSystem>, InstanceTag>(); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// 66399 s gives 18 whole hours and 1106 whole minutes, 1106 mod 60 = 26, so "18:26". The hours are
// not wrapped: 86400 would print "24:00", so pass a time already inside the day.
std::string FormatDayTime(float time) {
  if (!std::isfinite(time)) time = 0;
  const auto hours = static_cast<long long>(std::floor(time / 3600.0f));
  const auto minutes = static_cast<long long>(std::floor(time / 60.0f)) % 60;
  return fmt::format("{:02}:{:02}", hours, minutes);
}

float AdvanceDayTime(float time, float step) {
  if (!std::isfinite(time) || !std::isfinite(step)) return 0;
  float next = std::fmod(time + step, TimeSystem::DayTimeLength);
  // fmod keeps the sign, so -10 stays -10 and becomes 86390 here. A tiny negative such as -0.0001
  // rounds to 86400 in a float, which the return below turns into 0.
  if (next < 0) next += TimeSystem::DayTimeLength;
  // fmod of a value a hair under a whole day may round back up to it.
  return next >= TimeSystem::DayTimeLength ? 0.0f : next;
}

WheaterSystem* WheaterSystem::Instance() { return InstanceSlot().Get(); }

void WheaterSystem::Awake() {
  InstanceSlot() = this;
  // Only the server writes these; the rules keep its own controls inside the day and the
  // weather kinds the scene has.
  time.Validate([](const float& t) { return std::isfinite(t) && t >= 0 && t < TimeSystem::DayTimeLength; });
  CurrentWheater.Validate([this](const std::uint8_t& w) { return WheaterAt(w) != nullptr; });
}

void WheaterSystem::OnDestroy() {
  // If another system has taken the slot since, it must stay registered.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void WheaterSystem::OnNetworkSpawn() {
  // A second spawn must not add the listeners and start the endless routines again.
  if (started_) return;
  started_ = true;
  timeListener_ = time.OnValueChanged.Add([this](const float& a, const float& b) { OnTimeChanged(a, b); });
  wheaterListener_ =
      CurrentWheater.OnValueChanged.Add([this](const std::uint8_t& a, const std::uint8_t& b) { OnCurrentWheaterChanged(a, b); });
  if (CloudGenerator* g = cloudGenerator.Get()) {
    g->offset = {time.Value() / 8640.0f, 0};
    g->StartUpdating();
  }
  StartRoutine(UpdateTimeOfDay());
  StartRoutine(UpdateWetMaterials());
  StartRoutine(DoWheaterCycle());

  eng::RenderSettings& settings = eng::RenderSettings::Of(GetRuntime());
  settings.AmbientIntensity = AmbientIlluminationCurve.Evaluate(time.Value()) * AmbientLightIntensity;
  settings.Fog = true;
  // ApplyLighting writes these base colours back on each step. In trilight mode the equator colour
  // takes the place of the flat ambient colour.
  tempColor = settings.AmbientMode == eng::AmbientMode::Trilight ? settings.AmbientEquatorColor : settings.AmbientLight;
  tempSkyColor = settings.AmbientSkyColor;
  tempGroundColor = settings.AmbientGroundColor;
  UpdateLightmaps(daylightmaps);
  // Applies the kind the room already has, with kind 0 as the one before it. For a value of 1,
  // object 0 goes off and object 1 on; for 0, the same object goes off and on again, which starts
  // it.
  OnCurrentWheaterChanged(0, CurrentWheater.Value());
  // A peer that joins (or a room that starts) at night sees the night at once, not a
  // second later at the first tick of the clock.
  OnTimeChanged(time.Value(), time.Value());
  ApplyLighting();
}

void WheaterSystem::SetTime(float seconds) {
  if (!IsServer() || !std::isfinite(seconds)) return;
  // A step of 0 only wraps the value into the day, as the validation rule demands: 86400 becomes 0
  // and -3600 becomes 82800.
  time = AdvanceDayTime(seconds, 0);
}

void WheaterSystem::SetWheater(int index) {
  if (!IsServer()) return;
  // The value is sent as one byte, and the cast below would turn 256 into kind 0.
  if (index < 0 || index > 255 || !WheaterAt(index)) {
    eng::Log::Error("weather: there is no weather kind {}", index);
    return;
  }
  CurrentWheater = static_cast<std::uint8_t>(index);
}

Wheater* WheaterSystem::WheaterAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= wheaters.size()) return nullptr;
  return wheaters[static_cast<std::size_t>(index)].Get();
}

// ---- Clock and weather cycle ------------------------------------------------------------------

void WheaterSystem::UpdateTimeOfDayOnce() {
  // The day wraps at 86400 itself: the clock never shows "24:00".
  if (IsServer()) time = AdvanceDayTime(time.Value(), kSecondsPerTick);
  // Each peer works out the phase from the replicated time, so the phase itself is not sent. The
  // event is raised only when it flips, and after the field is set, so a listener that reads
  // timeOfDay sees the new one.
  const TimeOfDay now = TimeOfDayAt(time.Value());
  if (now != timeOfDay) {
    timeOfDay = now;
    TimeOfDayChanged.Raise(now);
  }
}

eng::Routine WheaterSystem::UpdateTimeOfDay() {
  while (true) {
    UpdateTimeOfDayOnce();
    co_await eng::WaitForRealSeconds(1.0f);
  }
}

eng::Routine WheaterSystem::DoWheaterCycle() {
  while (true) {
    // A new draw comes after 3 to 8 minutes. r is above 90 about one time in ten, so rain is rare,
    // and it lasts at least until the next draw unless the host changes it.
    co_await eng::WaitForRealSeconds(GetRuntime().Rng().Range(180.0f, 480.0f));
    const float r = GetRuntime().Rng().Range(0.0f, 100.0f);
    if (IsServer()) SetWheater(r > 90 ? 1 : 0);
  }
}

void WheaterSystem::OnCurrentWheaterChanged(std::uint8_t last, std::uint8_t curr) {
  Wheater* previous = WheaterAt(last);
  Wheater* next = WheaterAt(curr);
  if (!next) {
    // A weather this scene does not have: keep the one that shows.
    eng::Log::Error("weather: kind {} does not exist ({} known); keeping the current one", curr, wheaters.size());
    return;
  }
  // Off must come before on: when both are the same object, the other order would leave it
  // switched off. It also lets the old kind's end run before the new kind's start.
  if (previous) previous->GetGameObject().SetActive(false);
  next->GetGameObject().SetActive(true);
  WheaterChanged.Raise(previous, next);
}

// ---- Time of day --------------------------------------------------------------------------

void WheaterSystem::OnTimeChanged(float, float t) {
  if (!std::isfinite(t)) return;
  // The sun makes one turn a day: -90 degrees at midnight, 21600 s gives 0 (level) and 43200 s
  // gives 90 (straight down).
  if (eng::Light* s = sun.Get()) s->GetTransform().SetLocalRotation(eng::Quat::Euler(t / 86400.0f * 360.0f - 90.0f, 0, 0));
  if (CloudGenerator* g = cloudGenerator.Get()) g->offset = {t / 8640.0f, 0};
  eng::RenderSettings& settings = eng::RenderSettings::Of(GetRuntime());
  ApplySkyValues(t);
  settings.AmbientIntensity = AmbientIlluminationCurve.Evaluate(t) * AmbientLightIntensity;
  if (eng::Light* s = sun.Get())
    s->SetColor(eng::Rgba::Lerp(sunriseColor, midDayColor, Clamp01(SunColorTransition.Evaluate(t))));
  if (eng::Light* m = moon.Get()) {
    const float k = MoonIlluminationCurve.Evaluate(t);
    m->SetColor(moonColor * k);
    m->SetEnabled(k > 0.001f);  // by day the moon is no light at all
  }

  // day2 remembers which set is in place, so lightmaps and lamps are swapped only when a bound is
  // crossed, not at each tick. At exactly a bound neither branch runs and the current set stays.
  const bool dayLightmaps = t > kDayLightmapsFrom && t < kDayLightmapsTo;
  if (day2 && (t > kDayLightmapsTo || t < kDayLightmapsFrom)) {
    day2 = false;
    UpdateLightmaps(nightlightmaps);
    SetNightLights(true);
  } else if (!day2 && dayLightmaps) {
    day2 = true;
    UpdateLightmaps(daylightmaps);
    SetNightLights(false);
  }

  // The sky has its own flag and bounds, apart from the lightmaps. A running star fade is stopped
  // on either change, so two fades never write the tint together. The day branch applies the sky
  // values a second time because the earlier call wrote them to the night material.
  if (day && (t > kDaySkyTo || t < kDaySkyFrom)) {
    day = false;
    StopRoutine(sky_);
    sky_ = StartRoutine(ChangeToNight());
  } else if (!day && t > kDaySkyFrom && t < kDaySkyTo) {
    day = true;
    StopRoutine(sky_);
    settings.Skybox = daySkybox;  // the day sky at once
    ApplySkyValues(t);
  }
}

void WheaterSystem::ApplySkyValues(float t) {
  // Writes to whichever skybox is set at the moment, so it has to be called again after each swap.
  if (eng::Material* sky = eng::RenderSettings::Of(GetRuntime()).Skybox.get()) {
    sky->SetFloat("_AtmosphereThickness", AtmosphereThickness.Evaluate(t));
    sky->SetFloat("_Exposure", SkyboxExposure.Evaluate(t));
    sky->SetFloat("_SunSize", SunSize.Evaluate(t));
  }
}

void WheaterSystem::SetNightLights(bool on) {
  for (const auto& ref : NightLights)
    if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

// With 3 direction and 3 colour maps, entry 0 gets colour 2 and entry 2 gets colour 0. With only 2
// colour maps, entry 0 asks for colour 2 and stays empty. The direction maps alone set the count.
void WheaterSystem::UpdateLightmaps(const BakeSystem& current) {
  const std::size_t n = current.LightmapDir.size();
  std::vector<eng::LightmapData> maps(n);
  for (std::size_t k = 0; k < n; ++k) {
    maps[k].LightmapDir = current.LightmapDir[k];
    // The colour maps are taken in reverse order; a set with fewer colour maps than
    // direction maps leaves the missing ones empty.
    if (n - 1 - k < current.LightmapColor.size()) maps[k].LightmapColor = current.LightmapColor[n - 1 - k];
  }
  eng::LightmapSettings::Of(GetRuntime()).SetLightmaps(std::move(maps));
}

eng::Routine WheaterSystem::ChangeToNight() {
  eng::RenderSettings& settings = eng::RenderSettings::Of(GetRuntime());
  settings.Skybox = nightSkybox;
  ApplySkyValues(time.Value());
  float p = 0;
  while (true) {
    // The tint is set before the test, so the first pass starts the stars at black and the last
    // value is still drawn. p grows by 1/20 a second: a StarIntensity of 0.5 is reached in about
    // 10 s.
    if (eng::Material* sky = nightSkybox.get()) sky->SetColor("_Tint", {p, p, p, 1});
    if (p >= StarIntensity) break;
    p += GetRuntime().Time().FixedDeltaTime() / 20.0f;
    co_await eng::NextPhysicsStep();
  }
}

// ---- Each physics step ---------------------------------------------------------------------

void WheaterSystem::FixedUpdate() { ApplyLighting(); }

void WheaterSystem::ApplyLighting() {
  const float t = time.Value();
  eng::RenderSettings& settings = eng::RenderSettings::Of(GetRuntime());
  // The factor goes on the ambient's intensity, not into its display colours: the front end
  // lights in linear light, where half a display colour is much less than half the light.
  settings.AmbientLight = tempColor;
  settings.AmbientEquatorColor = tempColor;
  settings.AmbientSkyColor = tempSkyColor;
  settings.AmbientGroundColor = tempGroundColor;
  settings.AmbientIntensity = AmbientIlluminationCurve.Evaluate(t) * AmbientLightIntensity;
  if (eng::Light* s = sun.Get()) s->SetIntensity(SunIlluminationCurve.Evaluate(t) * SunIntensityMultiplier);
  const eng::Rgba fog = eng::Rgba::Lerp(fogSunriseColor, fogMidDayColor, Clamp01(SunColorTransition.Evaluate(t))) *
                        FogBrightness.Evaluate(t);
  // The weather's multiplier works channel by channel on top of the day's fog: red 0.5 with a
  // multiplier of 0.8 gives 0.4.
  settings.FogColor = {fog.r * FogColorMultiplier.r, fog.g * FogColorMultiplier.g, fog.b * FogColorMultiplier.b,
                       fog.a * FogColorMultiplier.a};
  settings.FogStartDistance = fogStart;
  settings.FogEndDistance = fogEnd;
  if (eng::Renderer* r = clouds.Get()) {
    if (const std::shared_ptr<eng::Material>& m = r->SharedMaterial()) {
      const float a = CloudIlluminationCurve.Evaluate(t);
      const eng::Rgba c = CloudColorMultiplier;
      // The day's curve dims the colour but not the alpha, so clouds get darker at night without
      // getting thinner.
      const eng::Rgba lit{a * c.r, a * c.g, a * c.b, c.a};
      m->EnableKeyword(eng::kEmissionKeyword);
      // Red alone decides: at 0.01 or less the emission falls back to a faint grey instead of
      // going to black.
      m->SetColor(eng::kEmissionColorProperty, a * c.r > 0.01f ? lit : eng::Rgba{0.01f, 0.01f, 0.01f, 0.01f});
      m->SetColor(lit);
    }
  }
}

// ---- Wetness -------------------------------------------------------------------------------

eng::Routine WheaterSystem::UpdateWetMaterials() {
  while (true) {
    // Materials get half the wetness, so fully wet streets stand at 0.5. They are refreshed ten
    // times a second, not on each step.
    for (const auto& m : wetMaterials)
      if (m) m->SetFloat("_Wetness", WorldWetness * 0.5f);
    co_await eng::WaitForSeconds(0.1f);
  }
}

void WheaterSystem::StartWetting() {
  // Any earlier run is stopped first, or two routines would write WorldWetness from different
  // starting points.
  StopRoutine(wetting_);
  wetting_ = StartRoutine(Wetting());
}

void WheaterSystem::StopWetting() {
  StopRoutine(wetting_);
  wetting_ = {};
}

eng::Routine WheaterSystem::Wetting() {
  const float w0 = WorldWetness;
  float p = 0;
  while (true) {
    co_await eng::NextPhysicsStep();
    // 0.0625 is 1/16, so p takes 16 s to reach 1 whatever the start: from 0.4, wetness is 0.7
    // after 8 s. The loop then holds it at 1 until StopWetting.
    p = Clamp01(p + GetRuntime().Time().FixedDeltaTime() * 0.0625f);
    WorldWetness = w0 + (1 - w0) * p;
  }
}

}  // namespace game
