/*
 * Keeps the player's settings in memory and mirrors them to the engine and the device's stored
 * settings. LoadAndApply reads the stored values into the fields, then applies them, mostly
 * through the setters, which clamp, store and raise an event. Of must run first, because it
 * supplies the runtime through which the others reach the engine. Without a runtime or a device
 * the setters still update their fields and raise their events.
 */
#include "game/Menu/Settings/GameSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioWorld.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/render/QualitySettings.h"

namespace game {

GameSettings& GameSettings::Of(eng::Runtime& rt) {
  GameSettings& s = rt.Static<GameSettings>();
  s.rt_ = &rt;
  return s;
}

eng::StoredSettings* GameSettings::Store() const {
  eng::Device* d = rt_ ? rt_->GetSubsystem<eng::Device>() : nullptr;
  return d ? &d->Settings() : nullptr;
}

float GameSettings::StoredFloat(const char* key, float fallback, float min, float max) const {
  const eng::StoredSettings* s = Store();
  const float v = s ? s->GetFloat(key, fallback) : fallback;
  // Checked before clamping, because std::clamp returns NaN unchanged and would turn infinity into
  // a limit instead of the default.
  if (!std::isfinite(v)) {
    eng::Log::Error("stored setting \"{}\" is not a number; using {}", key, fallback);
    return fallback;
  }
  return std::clamp(v, min, max);
}

int GameSettings::StoredInt(const char* key, int fallback, int min, int max) const {
  const eng::StoredSettings* s = Store();
  return std::clamp(s ? s->GetInt(key, fallback) : fallback, min, max);
}

// All fields are read before anything is applied, because SetQuality and ApplyPipeline push the
// render scale, texture level and HDR from the fields. The setters also store the clamped value
// again: a stored "Fps" of 7 becomes 2, which caps at 120, and 2 is written back.
void GameSettings::LoadAndApply(int qualityForThisRun) {
  const int levels = rt_ ? eng::QualitySettings::Of(*rt_).LevelCount() : 1;
  fps_ = StoredInt(kFpsKey, 1, 0, static_cast<int>(kFrameRates.size()) - 1);
  sensitivity_ = StoredFloat(kSensitivityKey, kDefaultSensitivity, kMinSensitivity, kMaxSensitivity);
  volume_ = StoredFloat(kVolumeKey, 1, 0, 1);
  // With no levels the upper bound stays 0, as std::clamp needs a maximum not below its minimum.
  quality_ = StoredInt(kQualityKey, 0, 0, std::max(0, levels - 1));
  postProcessing_ = StoredInt(kPostProcessingKey, 0, 0, 1) == 1;
  hdr_ = StoredInt(kHdrKey, 0, 0, 1) == 1;
  reflection_ = static_cast<ReflectionQuality>(StoredInt(kReflectionKey, 0, 0, 1));
  renderScale_ = StoredFloat(kRenderScaleKey, 1, kMinRenderScale, kMaxRenderScale);
  textureLevel_ = StoredInt(kTextureKey, 1, 0, kMaxTextureLevel);
  SetFps(fps_);
  SetVolume(volume_);
  // With three levels, 0 to 2 are taken here, while -1 or 3 falls to the stored level. quality_ is
  // left alone, so Quality() keeps reporting the stored choice.
  if (qualityForThisRun >= 0 && qualityForThisRun < levels) {
    eng::QualitySettings::Of(*rt_).SetQualityLevel(qualityForThisRun);
    ApplyPipeline();
  } else {
    SetQuality(quality_);  // also applies render scale, texture level and HDR
  }
  SetSensitivity(sensitivity_);
  SetPostProcessing(postProcessing_);
  SetReflection(static_cast<int>(reflection_));
}

void GameSettings::ApplyPipeline() {
  if (!rt_) return;
  eng::QualitySettings& q = eng::QualitySettings::Of(*rt_);
  q.SetRenderScale(renderScale_);
  q.SetMasterTextureLimit(textureLevel_);
  q.SetHdr(hdr_);
}

void GameSettings::SetFps(int index) {
  // Clamped first, since the result indexes kFrameRates below: 5 becomes 2.
  fps_ = std::clamp(index, 0, static_cast<int>(kFrameRates.size()) - 1);
  if (eng::Device* d = rt_ ? rt_->GetSubsystem<eng::Device>() : nullptr) d->App().SetTargetFrameRate(kFrameRates[fps_]);
  if (eng::StoredSettings* s = Store()) s->SetInt(kFpsKey, fps_);
  OnChangedFps.Raise(fps_);
}

bool GameSettings::SetSensitivity(float v) {
  if (!std::isfinite(v)) return false;
  sensitivity_ = std::clamp(v, kMinSensitivity, kMaxSensitivity);
  if (eng::StoredSettings* s = Store()) s->SetFloat(kSensitivityKey, sensitivity_);
  OnChangedSensitivity.Raise(sensitivity_);
  return true;
}

bool GameSettings::SetVolume(float v) {
  if (!std::isfinite(v)) return false;
  volume_ = std::clamp(v, 0.0f, 1.0f);
  if (rt_) eng::AudioWorld::Of(*rt_).SetMasterVolume(volume_);
  if (eng::StoredSettings* s = Store()) s->SetFloat(kVolumeKey, volume_);
  OnChangedVolume.Raise(volume_);
  return true;
}

void GameSettings::SetQuality(int level) {
  const int levels = rt_ ? eng::QualitySettings::Of(*rt_).LevelCount() : 1;
  quality_ = std::clamp(level, 0, std::max(0, levels - 1));
  // The switch must come before ApplyPipeline, or its reset would wipe out the player's values.
  if (rt_) eng::QualitySettings::Of(*rt_).SetQualityLevel(quality_);
  if (eng::StoredSettings* s = Store()) s->SetInt(kQualityKey, quality_);
  ApplyPipeline();
  OnChangedQuality.Raise(quality_);
}

void GameSettings::SetPostProcessing(bool on) {
  postProcessing_ = on;
  if (eng::StoredSettings* s = Store()) s->SetInt(kPostProcessingKey, on ? 1 : 0);
  // No engine call is made here, so the effect depends on whoever listens to this event or reads
  // PostProcessing().
  OnChangedPostProcessing.Raise(on);
}

void GameSettings::SetHdr(bool on) {
  hdr_ = on;
  ApplyPipeline();
  if (eng::StoredSettings* s = Store()) s->SetInt(kHdrKey, on ? 1 : 0);
  OnChangedHDR.Raise(on);
}

void GameSettings::SetReflection(int quality) {
  // Clamped before the cast, so the field holds one of the two named values: 5 becomes Realistic.
  reflection_ = static_cast<ReflectionQuality>(std::clamp(quality, 0, 1));
  if (eng::StoredSettings* s = Store()) s->SetInt(kReflectionKey, static_cast<int>(reflection_));
  OnChangedReflection.Raise(reflection_);
}

bool GameSettings::SetRenderScale(float v) {
  if (!std::isfinite(v)) return false;
  renderScale_ = std::clamp(v, kMinRenderScale, kMaxRenderScale);
  ApplyPipeline();
  if (eng::StoredSettings* s = Store()) s->SetFloat(kRenderScaleKey, renderScale_);
  OnChangedScale.Raise(renderScale_);
  return true;
}

void GameSettings::SetTextureLevel(int level) {
  textureLevel_ = std::clamp(level, 0, kMaxTextureLevel);
  ApplyPipeline();
  if (eng::StoredSettings* s = Store()) s->SetInt(kTextureKey, textureLevel_);
  OnChangedTexture.Raise(textureLevel_);
}

}  // namespace game
