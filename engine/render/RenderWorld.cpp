/*
 * Gives each runtime its one RenderWorld and reaches the fog, light-map and quality settings
 * through it. The list queries start from the live enrolled components, filter them and return
 * fresh vectors of raw pointers, so callers should ask again instead of storing the result.
 */
#include "engine/render/RenderWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"

namespace eng {

RenderWorld& RenderWorld::Of(Runtime& runtime) { return runtime.Static<RenderWorld>(); }
RenderWorld& RenderWorld::Current() { return Of(Runtime::Current()); }

RenderSettings& RenderSettings::Current() { return RenderWorld::Current().Settings(); }
RenderSettings& RenderSettings::Of(Runtime& runtime) { return RenderWorld::Of(runtime).Settings(); }
LightmapSettings& LightmapSettings::Current() { return RenderWorld::Current().Lightmaps(); }
LightmapSettings& LightmapSettings::Of(Runtime& runtime) { return RenderWorld::Of(runtime).Lightmaps(); }
QualitySettings& QualitySettings::Current() { return RenderWorld::Current().Quality(); }
QualitySettings& QualitySettings::Of(Runtime& runtime) { return RenderWorld::Of(runtime).Quality(); }

float RenderSettings::FogVisibility(float distance) const {
  if (!Fog) return 1.0f;
  const float d = std::fmax(distance, 0.0f);
  switch (FogMode) {
    case eng::FogMode::Linear: {
      // An empty or reversed range would divide by zero or flip the ramp, so fog becomes a hard
      // step at the end distance.
      if (FogEndDistance <= FogStartDistance) return d >= FogEndDistance ? 0.0f : 1.0f;
      // With start 0 and end 300, a distance of 75 gives 225 / 300 = 0.75.
      return Clamp01((FogEndDistance - d) / (FogEndDistance - FogStartDistance));
    }
    case eng::FogMode::Exponential: return Clamp01(std::exp(-FogDensity * d));
    case eng::FogMode::ExponentialSquared: {
      const float x = FogDensity * d;
      return Clamp01(std::exp(-x * x));
    }
  }
  return 1.0f;
}

void LightmapSettings::SetLightmaps(std::vector<LightmapData> maps) {
  lightmaps_ = std::move(maps);
  ++revision_;
  Changed.Raise();
}

std::vector<Camera*> RenderWorld::ScreenCameras() {
  std::vector<Camera*> out;
  for (Camera* c : cameras_.Live())
    if (c->IsActiveAndEnabled() && !c->TargetTexture()) out.push_back(c);
  // The stable sort keeps cameras of equal depth in enrolment order.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->Depth() < b->Depth(); });
  return out;
}

std::vector<const Renderer*> RenderWorld::LodHiddenRenderers(const Camera& camera) {
  std::vector<const Renderer*> hidden;
  for (LODGroup* g : lodGroups_.Live()) {
    if (!g->IsActiveAndEnabled()) continue;
    const int active = g->ActiveLevel(camera, quality_.LodBias(), quality_.MaximumLodLevel());
    const auto& levels = g->GetLODs();
    // Collected first because a renderer may belong to several levels: one listed in levels 0 and
    // 1 must stay visible while either is active. A negative active level leaves this empty and
    // hides the whole group.
    std::vector<const Renderer*> shown;
    if (active >= 0)
      for (const Ref<Renderer>& r : levels[active].Renderers)
        if (r) shown.push_back(r.Get());
    for (int i = 0; i < static_cast<int>(levels.size()); ++i)
      for (const Ref<Renderer>& r : levels[i].Renderers)
        if (r && std::find(shown.begin(), shown.end(), r.Get()) == shown.end()) hidden.push_back(r.Get());
  }
  return hidden;
}

std::vector<Light*> RenderWorld::ActiveLights() {
  std::vector<Light*> out;
  for (Light* l : lights_.Live())
    if (l->IsOn()) out.push_back(l);
  std::stable_sort(out.begin(), out.end(), [](Light* a, Light* b) {
    const bool da = a->Type() == LightType::Directional, db = b->Type() == LightType::Directional;
    if (da != db) return da;
    return a->Intensity() > b->Intensity();
  });
  return out;
}

void RenderWorld::SetScreenSize(int width, int height) {
  // A zero or negative side becomes 1, so width over height never divides by zero.
  screenWidth_ = width > 0 ? width : 1;
  screenHeight_ = height > 0 ? height : 1;
}

}  // namespace eng
