/*
 * Turns a JSON document into a list of quality levels and keeps a live copy of the chosen one for
 * the pipeline to read. Installing a list or switching level overwrites the live copy, counts up
 * the revision and then raises the change event with the old and new index. The single-value
 * setters change only the live copy and the revision and raise no event, so the stored levels keep
 * their values and a later switch brings them back. The list is never left empty, which keeps the
 * current index valid.
 */
#include "engine/render/QualitySettings.h"

#include <algorithm>
#include <cmath>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace eng {

std::vector<QualityLevel> LoadQualityLevels(const Content& content, std::string_view relativePath) {
  const ContentDocument doc = content.LoadJson(relativePath);
  const ContentReader root = doc.Reader();
  std::vector<QualityLevel> levels;
  std::vector<std::string> names;
  for (const ContentReader& r : root.Array("levels", 1, 32)) {
    QualityLevel l;
    r.Read("name", l.Name);
    if (l.Name.empty()) r.FailAt("name", "expected a non-empty name");
    // Names are compared exactly, so two that differ only in case count as different levels.
    if (std::find(names.begin(), names.end(), l.Name) != names.end()) r.FailAt("name", "duplicate level name");
    names.push_back(l.Name);
    r.Optional("hdr", l.Hdr);
    r.Optional("renderScale", l.RenderScale, NumberRange::Between(kMinRenderScale, kMaxRenderScale));
    r.Optional("masterTextureLimit", l.MasterTextureLimit, NumberRange::Between(0, kMaxTextureLimit));
    r.ReadEnum("shadows", l.Shadows,
               {{"Disable", ShadowQuality::Disable}, {"HardOnly", ShadowQuality::HardOnly}, {"All", ShadowQuality::All}},
               false);
    r.Optional("shadowDistance", l.ShadowDistance, NumberRange::NonNegative());
    r.Optional("shadowCascades", l.ShadowCascades, NumberRange::Between(1, kMaxShadowCascades));
    r.Optional("shadowResolution", l.ShadowResolution, NumberRange::Between(kMinShadowResolution, kMaxShadowResolution));
    r.Optional("lodBias", l.LodBias, NumberRange::Positive());
    r.Optional("maximumLodLevel", l.MaximumLodLevel, NumberRange::Between(0, 7));
    r.Optional("pixelLightCount", l.PixelLightCount, NumberRange::Between(0, 8));
    r.Optional("antiAliasing", l.AntiAliasing, NumberRange::Between(0, 8));
    // The range check above still lets 1, 3, 5, 6 and 7 through; this one narrows it to the four
    // accepted counts.
    if (l.AntiAliasing != 0 && l.AntiAliasing != 2 && l.AntiAliasing != 4 && l.AntiAliasing != 8)
      r.FailAt("antiAliasing", "expected 0, 2, 4 or 8");
    r.Optional("anisotropicFiltering", l.AnisotropicFiltering, NumberRange::Between(1, 16));
    r.Optional("realtimeReflectionProbes", l.RealtimeReflectionProbes);
    r.Optional("vSyncCount", l.VSyncCount, NumberRange::Between(0, 2));
    r.RejectUnknownFields();
    levels.push_back(std::move(l));
  }
  root.RejectUnknownFields();
  return levels;
}

// Installs one built-in level so that index 0 exists before any content is loaded; the revision
// stays 0 and no event is raised.
QualitySettings::QualitySettings() {
  QualityLevel def;
  def.Name = "Padrão";
  levels_.push_back(def);
  live_ = def;
}

bool QualitySettings::SetLevels(std::vector<QualityLevel> levels) {
  if (levels.empty()) {
    Log::Error("QualitySettings: refusing an empty list of quality levels");
    return false;
  }
  levels_ = std::move(levels);
  const int previous = current_;
  // With level 3 active, a new list of two levels falls back to index 0, while a list of five
  // keeps 3, even if a different level now sits there.
  current_ = current_ < LevelCount() ? current_ : 0;
  // Live changes made by the setters are lost here, even when the index stays the same.
  live_ = levels_[current_];
  ++revision_;
  // Raised even when both indices are equal, because the values behind the index may have changed.
  ActiveLevelChanged.Raise(previous, current_);
  return true;
}

// The whole file is read and checked before SetLevels runs, so a bad entry late in the list leaves
// the old levels untouched.
bool QualitySettings::LoadLevels(const Content& content, std::string_view relativePath) {
  try {
    return SetLevels(LoadQualityLevels(content, relativePath));
  } catch (const std::exception& e) {
    Log::Error("QualitySettings: {}", e.what());
    return false;
  }
}

std::vector<std::string> QualitySettings::Names() const {
  std::vector<std::string> out;
  for (auto& l : levels_) out.push_back(l.Name);
  return out;
}

bool QualitySettings::SetQualityLevel(int index, bool /*applyExpensiveChanges*/) {
  if (index < 0 || index >= LevelCount()) {
    Log::Error("QualitySettings: quality level {} out of range (0..{})", index, LevelCount() - 1);
    return false;
  }
  const int previous = current_;
  current_ = index;
  // A switch puts every pipeline value back to the level's own, whatever was set since.
  live_ = levels_[index];
  ++revision_;
  // Raised last, so a handler that calls the setters works on the new level's values and its
  // changes are not overwritten.
  ActiveLevelChanged.Raise(previous, current_);
  return true;
}

void QualitySettings::SetHdr(bool hdr) {
  live_.Hdr = hdr;
  ++revision_;
}

void QualitySettings::SetRenderScale(float scale) {
  // Infinity is refused here as well, not clamped to the maximum; a finite 3.0 goes on and is
  // stored as 2.0.
  if (!std::isfinite(scale)) {
    Log::Error("QualitySettings: render scale must be a finite number");
    return;
  }
  live_.RenderScale = Clamp(scale, kMinRenderScale, kMaxRenderScale);
  ++revision_;
}

void QualitySettings::SetMasterTextureLimit(int limit) {
  // Out-of-range input is accepted and moved to the nearest bound: -1 becomes 0 and 9 becomes 4.
  // The revision goes up even if the stored value ends up the same.
  live_.MasterTextureLimit = std::clamp(limit, 0, kMaxTextureLimit);
  ++revision_;
}

void QualitySettings::SetLodBias(float bias) {
  // NaN compares false with everything, so the test against 0 alone would let it through.
  if (!std::isfinite(bias) || bias <= 0) {
    Log::Error("QualitySettings: LOD bias must be a number above 0");
    return;
  }
  live_.LodBias = bias;
  ++revision_;
}

void QualitySettings::SetPixelLightCount(int n) {
  live_.PixelLightCount = std::clamp(n, 0, 8);
  ++revision_;
}

void QualitySettings::SetShadows(ShadowQuality s) {
  live_.Shadows = s;
  ++revision_;
}

void QualitySettings::SetShadowDistance(float metres) {
  if (!std::isfinite(metres) || metres < 0) {
    Log::Error("QualitySettings: shadow distance must be a number of 0 or more");
    return;
  }
  live_.ShadowDistance = metres;
  ++revision_;
}

void QualitySettings::SetShadowCascades(int n) {
  live_.ShadowCascades = std::clamp(n, 1, kMaxShadowCascades);
  ++revision_;
}

void QualitySettings::SetShadowResolution(int pixels) {
  live_.ShadowResolution = std::clamp(pixels, kMinShadowResolution, kMaxShadowResolution);
  ++revision_;
}

void QualitySettings::SetAntiAliasing(int samples) {
  // Refused, not rounded: a request for 6 keeps the old count and leaves the revision alone.
  if (samples != 0 && samples != 2 && samples != 4 && samples != 8) {
    Log::Error("QualitySettings: anti-aliasing takes 0, 2, 4 or 8 samples, not {}", samples);
    return;
  }
  live_.AntiAliasing = samples;
  ++revision_;
}

void QualitySettings::SetAnisotropicFiltering(int level) {
  live_.AnisotropicFiltering = std::clamp(level, 1, 16);
  ++revision_;
}

}  // namespace eng
