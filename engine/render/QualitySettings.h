#pragma once
// Graphics quality levels and the render pipeline's live values.
//
// Levels come from content (render/QualityLevels.json) or are set in code; without any,
// there is one level, "Padrão". Switching the level (SetQualityLevel) puts the pipeline's
// HDR, render scale and texture mip limit (and every other per-level value) back to the
// level's own values, then raises ActiveLevelChanged(previous, current) -- which is why the
// settings menu re-applies the player's own choices after a switch.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"

namespace eng {

class Runtime;
class Content;

enum class ShadowQuality { Disable, HardOnly, All };

struct QualityLevel {
  std::string Name;
  bool Hdr = false;
  float RenderScale = 1.0f;      // 0.1..2
  int MasterTextureLimit = 0;    // mip levels dropped from every texture (0 = full size), 0..4
  ShadowQuality Shadows = ShadowQuality::All;
  float ShadowDistance = 50.0f;  // metres from the camera that sun shadows reach
  int ShadowCascades = 2;        // slices of that distance, each with its own map, 1..4
  int ShadowResolution = 1024;   // pixels per side of each slice's map, 256..4096
  float LodBias = 1.0f;
  int MaximumLodLevel = 0;
  int PixelLightCount = 4;       // point and spot lights per object, 0..8
  int AntiAliasing = 0;          // 0, 2, 4 or 8 samples
  int AnisotropicFiltering = 1;  // 1 (off), 2, 4, 8 or 16
  bool RealtimeReflectionProbes = true;
  int VSyncCount = 0;            // 0..2
};

inline constexpr float kMinRenderScale = 0.1f;
inline constexpr float kMaxRenderScale = 2.0f;
inline constexpr int kMaxTextureLimit = 4;
inline constexpr int kMaxShadowCascades = 4;
inline constexpr int kMinShadowResolution = 256;
inline constexpr int kMaxShadowResolution = 4096;
inline constexpr std::string_view kQualityLevelsFile = "render/QualityLevels.json";

// Reads a quality-level file: {"levels": [{"name": "Baixa", "hdr": false, "renderScale": 0.8,
// "masterTextureLimit": 1, "shadows": "Disable", ...}, ...]}. Throws ContentError naming the
// file and field of any problem (missing name, value out of range, unknown field).
std::vector<QualityLevel> LoadQualityLevels(const Content& content,
                                            std::string_view relativePath = kQualityLevelsFile);

class QualitySettings {
 public:
  QualitySettings();
  static QualitySettings& Current();
  static QualitySettings& Of(Runtime& runtime);

  // Installs levels (at least one; an empty list is refused with a log line) and switches
  // to level 0, or keeps the current index when it still exists.
  bool SetLevels(std::vector<QualityLevel> levels);
  // Loads levels from content; false (with the ContentError logged) keeps the current ones.
  bool LoadLevels(const Content& content, std::string_view relativePath = kQualityLevelsFile);
  const std::vector<QualityLevel>& Levels() const { return levels_; }
  std::vector<std::string> Names() const;
  int LevelCount() const { return static_cast<int>(levels_.size()); }

  int GetQualityLevel() const { return current_; }
  // Switches level: resets every live value to the level's, then raises ActiveLevelChanged.
  // An index out of range is refused (false, logged) and changes nothing. Switching to the
  // level already active resets its values too.
  bool SetQualityLevel(int index, bool applyExpensiveChanges = true);
  const QualityLevel& ActiveLevel() const { return levels_[current_]; }

  // Live values of the pipeline (what the front end draws with).
  bool Hdr() const { return live_.Hdr; }
  void SetHdr(bool hdr);
  float RenderScale() const { return live_.RenderScale; }
  // Clamped to 0.1..2; a value that is not finite is refused (logged).
  void SetRenderScale(float scale);
  int MasterTextureLimit() const { return live_.MasterTextureLimit; }
  void SetMasterTextureLimit(int limit);  // clamped to 0..4
  float LodBias() const { return live_.LodBias; }
  void SetLodBias(float bias);
  int MaximumLodLevel() const { return live_.MaximumLodLevel; }
  int PixelLightCount() const { return live_.PixelLightCount; }
  void SetPixelLightCount(int n);
  ShadowQuality Shadows() const { return live_.Shadows; }
  void SetShadows(ShadowQuality s);
  float ShadowDistance() const { return live_.ShadowDistance; }
  void SetShadowDistance(float metres);   // a value that is not finite or below 0 is refused
  int ShadowCascades() const { return live_.ShadowCascades; }
  void SetShadowCascades(int n);          // clamped to 1..4
  int ShadowResolution() const { return live_.ShadowResolution; }
  void SetShadowResolution(int pixels);   // clamped to 256..4096
  int AntiAliasing() const { return live_.AntiAliasing; }
  // 0, 2, 4 or 8 samples; another count is refused (logged).
  void SetAntiAliasing(int samples);
  int AnisotropicFiltering() const { return live_.AnisotropicFiltering; }
  void SetAnisotropicFiltering(int level);  // clamped to 1..16
  bool RealtimeReflectionProbes() const { return live_.RealtimeReflectionProbes; }
  int VSyncCount() const { return live_.VSyncCount; }

  // (previous level, new level).
  Event<int, int> ActiveLevelChanged;
  // Any live value changed (by a setter or a level switch).
  std::uint64_t Revision() const { return revision_; }

 private:
  std::vector<QualityLevel> levels_;
  int current_ = 0;
  QualityLevel live_;
  std::uint64_t revision_ = 0;
};

}  // namespace eng
