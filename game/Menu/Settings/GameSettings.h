#pragma once
// The player's settings of the settings screen, one set per runtime: frame-rate cap, look
// sensitivity, master volume, graphics quality level, post-processing, HDR, reflections,
// texture level and render scale. Every setter applies its value at once (the render
// pipeline's live values, the application's frame rate, the master volume), stores it in
// the device's settings and raises its change event. The driving style and gearbox are
// ControlOptions (game/Vehicles/Vehicle/ControlOptions.h).
//
// Stored values come from a file that may be old or damaged: indices are clamped into
// their choices, numbers into their ranges, and a value that is not a finite number reads
// as the default. Setters refuse a non-finite number (false, nothing changes).
#include <array>

#include "engine/core/Event.h"

namespace eng {
class Runtime;
class StoredSettings;
}  // namespace eng

namespace game {

enum class ReflectionQuality : int { Simple = 0, Realistic = 1 };

class GameSettings {
 public:
  // Frame-rate choices of the screen (index stored as "Fps"; 1, 60 a second, by default).
  static constexpr std::array<int, 3> kFrameRates{30, 60, 120};
  static constexpr float kMinSensitivity = 0.05f, kMaxSensitivity = 1.5f, kDefaultSensitivity = 0.3f;
  static constexpr float kMinRenderScale = 0.5f, kMaxRenderScale = 1.5f;
  static constexpr int kMaxTextureLevel = 2;  // 0 full size, 1 half, 2 quarter

  static GameSettings& Of(eng::Runtime& rt);

  // Reads every stored value (clamped) and applies it; the game calls it once at start.
  // A quality level given for this run (a command-line choice, >= 0) is used instead of
  // the stored one and not stored.
  void LoadAndApply(int qualityForThisRun = -1);

  int FpsIndex() const { return fps_; }
  void SetFps(int index);  // clamped into kFrameRates
  float Sensitivity() const { return sensitivity_; }
  bool SetSensitivity(float v);
  float Volume() const { return volume_; }
  bool SetVolume(float v);  // 0..1
  int Quality() const { return quality_; }
  // Switches the quality level (clamped into the levels there are), then puts back the
  // player's own render scale, texture level and HDR (a level switch resets them).
  void SetQuality(int level);
  bool PostProcessing() const { return postProcessing_; }
  void SetPostProcessing(bool on);
  bool Hdr() const { return hdr_; }
  void SetHdr(bool on);
  ReflectionQuality Reflection() const { return reflection_; }
  void SetReflection(int quality);  // 0 Simple, 1 Realistic (clamped)
  float RenderScale() const { return renderScale_; }
  bool SetRenderScale(float v);
  int TextureLevel() const { return textureLevel_; }
  void SetTextureLevel(int level);  // clamped to 0..kMaxTextureLevel

  eng::Event<int> OnChangedFps;
  eng::Event<float> OnChangedSensitivity;
  eng::Event<float> OnChangedVolume;
  eng::Event<int> OnChangedQuality;
  eng::Event<bool> OnChangedPostProcessing;
  eng::Event<bool> OnChangedHDR;
  eng::Event<ReflectionQuality> OnChangedReflection;
  eng::Event<float> OnChangedScale;
  eng::Event<int> OnChangedTexture;

  // Stored keys.
  static constexpr const char* kFpsKey = "Fps";
  static constexpr const char* kSensitivityKey = "sens";
  static constexpr const char* kQualityKey = "quality";
  static constexpr const char* kVolumeKey = "Volume";
  static constexpr const char* kPostProcessingKey = "PostProcessing";
  static constexpr const char* kHdrKey = "HDR";
  static constexpr const char* kReflectionKey = "ReflectionQuality";
  static constexpr const char* kRenderScaleKey = "RenderScale";
  static constexpr const char* kTextureKey = "TextureQuality";

 private:
  eng::StoredSettings* Store() const;
  void ApplyPipeline();
  float StoredFloat(const char* key, float fallback, float min, float max) const;
  int StoredInt(const char* key, int fallback, int min, int max) const;

  eng::Runtime* rt_ = nullptr;
  int fps_ = 1;
  float sensitivity_ = kDefaultSensitivity;
  float volume_ = 1;
  int quality_ = 0;
  bool postProcessing_ = false;
  bool hdr_ = false;
  ReflectionQuality reflection_ = ReflectionQuality::Simple;
  float renderScale_ = 1;
  int textureLevel_ = 1;
};

}  // namespace game
