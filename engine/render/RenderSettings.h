#pragma once
// A runtime's scene-wide look: sky, fog, ambient light and the sun; and its light-map sets.
// Reach them with RenderSettings::Current() / LightmapSettings::Current() (the runtime being
// stepped) or through RenderWorld::Of(runtime).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace eng {

class Runtime;

enum class FogMode { Linear, Exponential, ExponentialSquared };
enum class AmbientMode { Skybox, Trilight, Flat };

struct RenderSettings {
  static RenderSettings& Current();
  static RenderSettings& Of(Runtime& runtime);

  std::shared_ptr<Material> Skybox;  // null: cameras clear to their background colour
  bool Fog = false;
  Rgba FogColor{0.5f, 0.5f, 0.5f, 1};
  eng::FogMode FogMode = eng::FogMode::Linear;
  float FogDensity = 0.01f;
  float FogStartDistance = 0;
  float FogEndDistance = 300;
  eng::AmbientMode AmbientMode = eng::AmbientMode::Flat;
  Rgba AmbientLight{0.21f, 0.23f, 0.26f, 1};
  float AmbientIntensity = 1;
  float ReflectionIntensity = 1;
  Ref<Light> Sun;  // the scene's main directional light (may read as none)

  // How much of a surface's own colour remains at `distance` (1 no fog .. 0 all fog).
  float FogVisibility(float distance) const;
  // The ambient colour with its intensity applied.
  Rgba EffectiveAmbient() const { return AmbientLight * AmbientIntensity; }
};

// One light-map entry: colour map and direction map.
struct LightmapData {
  TextureRef LightmapColor;
  TextureRef LightmapDir;
  bool operator==(const LightmapData&) const = default;
};

class LightmapSettings {
 public:
  static LightmapSettings& Current();
  static LightmapSettings& Of(Runtime& runtime);

  const std::vector<LightmapData>& Lightmaps() const { return lightmaps_; }
  // Replaces the installed set and raises Changed.
  void SetLightmaps(std::vector<LightmapData> maps);
  std::uint64_t Revision() const { return revision_; }
  Event<> Changed;

 private:
  std::vector<LightmapData> lightmaps_;
  std::uint64_t revision_ = 0;
};

}  // namespace eng
