#pragma once
// What a runtime has to draw. Renderers, lights, cameras, probes, flares, LOD groups and
// contact shadows enrol here when they wake; the front end walks these lists each frame.
// Entries are weak handles, so destroyed components simply drop out. Headless runtimes
// have the same world and no front end: requests that need one (probe renders, camera
// renders) complete at once.
//
//   RenderWorld& world = RenderWorld::Of(runtime);   // or RenderWorld::Current()
#include <functional>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/ContactShadow.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/ReflectionProbe.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"

namespace eng {

class Runtime;

// Weak handles to live components of one kind, in enrolment order.
template <typename T>
class ComponentList {
 public:
  void Add(T& c) {
    for (auto& r : items_)
      if (r.Get() == &c) return;
    items_.push_back(Ref<T>(&c));
  }
  // Live entries (dead ones are dropped on the way).
  std::vector<T*> Live() {
    std::vector<T*> out;
    std::erase_if(items_, [](const Ref<T>& r) { return !r.Valid(); });
    out.reserve(items_.size());
    for (auto& r : items_) out.push_back(r.Get());
    return out;
  }
  std::size_t Size() {
    std::erase_if(items_, [](const Ref<T>& r) { return !r.Valid(); });
    return items_.size();
  }

 private:
  std::vector<Ref<T>> items_;
};

class RenderWorld {
 public:
  static RenderWorld& Of(Runtime& runtime);
  static RenderWorld& Current();

  ComponentList<Renderer>& Renderers() { return renderers_; }
  ComponentList<Light>& Lights() { return lights_; }
  ComponentList<Camera>& Cameras() { return cameras_; }
  ComponentList<ReflectionProbe>& Probes() { return probes_; }
  ComponentList<LensFlare>& Flares() { return flares_; }
  ComponentList<LODGroup>& LodGroups() { return lodGroups_; }
  ComponentList<ContactShadow>& ContactShadows() { return contactShadows_; }

  RenderSettings& Settings() { return settings_; }
  LightmapSettings& Lightmaps() { return lightmaps_; }
  QualitySettings& Quality() { return quality_; }

  // Enabled cameras that draw to the screen, lowest depth first.
  std::vector<Camera*> ScreenCameras();
  // Renderers hidden by their LOD group for this camera (not in the group's active level).
  std::vector<const Renderer*> LodHiddenRenderers(const Camera& camera);
  // Lights that are on, directional ones first, then by intensity (brightest first).
  std::vector<Light*> ActiveLights();

  // The front end says it is there (and the screen's size in pixels); without one, probe
  // and camera render requests are served at once.
  bool HasFrontEnd() const { return frontEnd_; }
  void SetFrontEnd(bool attached) { frontEnd_ = attached; }
  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  void SetScreenSize(int width, int height);

 private:
  ComponentList<Renderer> renderers_;
  ComponentList<Light> lights_;
  ComponentList<Camera> cameras_;
  ComponentList<ReflectionProbe> probes_;
  ComponentList<LensFlare> flares_;
  ComponentList<LODGroup> lodGroups_;
  ComponentList<ContactShadow> contactShadows_;
  RenderSettings settings_;
  LightmapSettings lightmaps_;
  QualitySettings quality_;
  bool frontEnd_ = false;
  int screenWidth_ = 1280, screenHeight_ = 720;
};

}  // namespace eng
