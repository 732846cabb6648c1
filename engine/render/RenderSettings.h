#pragma once
// A runtime's scene-wide look: sky, fog, ambient light and the sun; and its light-map sets.
// Reach them with RenderSettings::Current() / LightmapSettings::Current() (the runtime being
// stepped) or through RenderWorld::Of(runtime).
//
// Colours here are display colours ("#RRGGBB" as a designer picks them). The front end
// lights in linear space and tone-maps the result; the fog colour and the sky's colours are
// what a fully fogged surface and the sky show on screen, whatever the exposure.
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
  // Flat: AmbientLight from every side. Trilight: AmbientSkyColor from above,
  // AmbientEquatorColor from the horizon and AmbientGroundColor from below, blended by a
  // surface's facing (AmbientLight is then the equator colour's stand-in for code that
  // reads one colour). Skybox is lit as Trilight from the sky material's colours.
  eng::AmbientMode AmbientMode = eng::AmbientMode::Flat;
  Rgba AmbientLight{0.21f, 0.23f, 0.26f, 1};
  Rgba AmbientSkyColor{0.21f, 0.23f, 0.26f, 1};
  Rgba AmbientEquatorColor{0.21f, 0.23f, 0.26f, 1};
  Rgba AmbientGroundColor{0.21f, 0.23f, 0.26f, 1};
  float AmbientIntensity = 1;
  // Scene brightness before the tone map (night scenes raise it); clamped to 0.05..20 by
  // the front end.
  float Exposure = 1;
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
