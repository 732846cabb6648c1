#include "game/Enviroment/WheaterSystem/WheaterWorld.h"

#include "engine/core/Curve.h"
#include "engine/render/ComputeProgram.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "game/Enviroment/Clouds/CloudGenerator.h"
#include "game/Enviroment/WheaterSystem/RainFall.h"
#include "game/Enviroment/WheaterSystem/Wheater.h"
#include "game/Enviroment/WheaterSystem/WheaterSystem.h"

namespace game {
namespace {

constexpr float H = 3600.0f;  // an hour of the clock

// Piecewise smooth curve through (hour, value) keys with flat tangents.
eng::Curve Hours(std::initializer_list<std::pair<float, float>> keys) {
  std::vector<eng::Keyframe> k;
  for (auto [hour, value] : keys) k.emplace_back(hour * H, value);
  return eng::Curve(std::move(k));
}

// The curves of a summer's day in the tropics: the sun up from 06:00 to 18:00, a short
// dawn and dusk, a dim blue night under the moon.
void SetDayCurves(WheaterSystem& w) {
  w.SunIlluminationCurve = Hours({{0, 0}, {6, 0}, {7, 0.8f}, {9, 1.7f}, {15, 1.7f}, {17, 0.8f}, {18, 0}, {24, 0}});
  w.MoonIlluminationCurve = Hours({{0, 1}, {5.5f, 1}, {6.5f, 0}, {17.5f, 0}, {18.5f, 1}, {24, 1}});
  // Times the 0.5 of AmbientLightIntensity: 0.8 of the scene's ambient by day, a tenth of that at night.
  w.AmbientIlluminationCurve = Hours({{0, 0.1f}, {5, 0.1f}, {7, 1.2f}, {9, 1.6f}, {15, 1.6f}, {17, 1.2f}, {19, 0.1f}, {24, 0.1f}});
  w.CloudIlluminationCurve = Hours({{0, 0.12f}, {5, 0.12f}, {7, 0.9f}, {9, 1}, {16, 1}, {18, 0.8f}, {19.5f, 0.12f}, {24, 0.12f}});
  w.AtmosphereThickness = Hours({{0, 1}, {5.5f, 1}, {6.5f, 1.8f}, {8, 1}, {16.5f, 1}, {17.6f, 1.8f}, {19, 1}, {24, 1}});
  w.SkyboxExposure = Hours({{0, 0.55f}, {4.5f, 0.55f}, {6.5f, 0.9f}, {8, 1}, {16.5f, 1}, {18, 0.9f}, {19.5f, 0.55f}, {24, 0.55f}});
  w.SunSize = Hours({{0, 0.035f}, {6, 0.055f}, {9, 0.03f}, {15, 0.03f}, {18, 0.055f}, {24, 0.035f}});
  // Night holds the midday colour (a blue night fog); dawn and dusk go to the sunrise colour.
  w.SunColorTransition = Hours({{0, 1}, {5, 1}, {6, 0}, {8.5f, 1}, {15.5f, 1}, {18, 0}, {19, 1}, {24, 1}});
  w.FogBrightness = Hours({{0, 0.16f}, {4.5f, 0.16f}, {6.5f, 0.8f}, {8, 1}, {16.5f, 1}, {18.2f, 0.7f}, {19.5f, 0.16f}, {24, 0.16f}});
  w.sunriseColor = {1, 0.62f, 0.38f, 1};
  w.midDayColor = {1, 0.96f, 0.88f, 1};
  w.moonColor = {0.55f, 0.66f, 0.95f, 1};
  w.fogSunriseColor = {0.93f, 0.72f, 0.58f, 1};
  w.fogMidDayColor = {0.74f, 0.83f, 0.92f, 1};
}

Wheater& AddKind(eng::GameObject& root, const char* name, bool rain) {
  eng::GameObject& go = root.GetRuntime().CreateObject(name, &root.GetTransform());
  go.SetActive(false);  // switched on by the weather system as the current weather
  if (!rain) {
    Wheater& w = go.AddComponent<ExtraSunny>();
    w.skyboxColor = {0.3f, 0.55f, 0.9f, 1};
    w.FogColor = {1, 1, 1, 1};
    w.cloudConfig = {{1, 1, 1, 1}, 1, 0.77f};
    w.sunIntensityMultiplier = 1;
    w.fogStart = 120;
    w.fogEnd = 650;
    return w;
  }
  Wheater& w = go.AddComponent<Rainy>();
  w.skyboxColor = {0.42f, 0.46f, 0.52f, 1};
  w.FogColor = {0.68f, 0.7f, 0.74f, 1};
  w.cloudConfig = {{0.55f, 0.57f, 0.62f, 1}, 2.2f, 0.95f};
  w.sunIntensityMultiplier = 0.3f;
  w.fogStart = 15;
  w.fogEnd = 260;
  return w;
}

}  // namespace

void RegisterWheaterSystemTemplate(eng::Runtime& rt) {
  eng::RegisterNetworkTemplate(rt.Templates(), std::string(kWheaterSystemSceneKey), [](eng::GameObject& root) {
    root.SetName(std::string(kWheaterSystemSceneKey));
    root.AddComponent<eng::NetworkObject>().SetSceneKey(std::string(kWheaterSystemSceneKey));
    WheaterSystem& w = root.AddComponent<WheaterSystem>();
    SetDayCurves(w);
    w.wheaters.emplace_back(&AddKind(root, "ExtraSunny", false));
    w.wheaters.emplace_back(&AddKind(root, "Rainy", true));
  });
}

WheaterSystem* BuildWheaterSystem(eng::Runtime& rt, const WheaterSceneParts& parts) {
  eng::GameObject* go = rt.Instantiate(kWheaterSystemSceneKey);
  if (!go) return nullptr;
  WheaterSystem* w = go->GetComponent<WheaterSystem>();
  if (!w) return nullptr;
  eng::RenderSettings& settings = eng::RenderSettings::Of(rt);
  w->sun = settings.Sun.Get();
  if (eng::Light* sun = w->sun.Get())
    if (eng::Transform* moon = sun->GetTransform().Find("Lua"))
      if (auto* light = moon->GetGameObject().GetComponent<eng::Light>()) w->moon = light;
  w->daySkybox = settings.Skybox;
  auto night = eng::Material::Create("Skybox/Night", "Night sky");
  night->SetColor("_Tint", {0, 0, 0, 1});
  night->SetFloat("_Exposure", 0.55f);
  night->SetFloat("_SunSize", 0.035f);
  night->SetFloat("_AtmosphereThickness", 1.0f);
  w->nightSkybox = night;
  w->NightLights = parts.NightLights;
  w->wetMaterials = parts.WetMaterials;
  if (parts.Render) {
    // The cloud layer: a wide sheet high over the city, its picture made by the generator.
    eng::GameObject& layer = rt.CreateObject("Nuvens", &go->GetTransform());
    layer.GetTransform().SetLocalPosition({0, 260, 0});
    layer.GetTransform().SetLocalScale({320, 1, 320});  // 3.2 km square
    auto material = eng::Material::Create("Unlit/Transparent", "Clouds");
    material->SetMainTextureScale({2, 2});
    auto& r = layer.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Plane), material);
    r.SetShadowCasting(eng::ShadowCastingMode::Off);
    r.SetReceiveShadows(false);
    // Seen from below: the plane faces down.
    layer.GetTransform().SetLocalRotation(eng::Quat::Euler(180, 0, 0));
    CloudGenerator& clouds = layer.AddComponent<CloudGenerator>();
    clouds.clouds = &r;
    w->clouds = &r;
    w->cloudGenerator = &clouds;
    // The rain falls around an emitter that follows the local player.
    if (Rainy* rain = dynamic_cast<Rainy*>(w->WheaterAt(1))) {
      eng::GameObject& emitter = rt.CreateObject("Emissor de chuva", &rain->GetTransform());
      RainFall::Build(emitter);
      rain->rainParticles = &emitter.GetTransform();
    }
  }
  return w;
}

}  // namespace game
