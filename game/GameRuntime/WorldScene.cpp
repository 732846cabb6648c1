/*
 * Builds the playable world in code: light and sky, the city or a flat substitute, the game
 * systems, and then the local player's screens. BuildWorldScene calls the builders in an order
 * that matters, because the spawn point found early places much of what follows, and the lamps and
 * materials gathered from the city are handed to the weather. The options decide how much is made:
 * Render adds what can be seen, while PlayerScreens adds the HUD, phone, camera and room screens.
 * A run without either still gets the world and its systems.
 */
#include "game/GameRuntime/WorldScene.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Canvas/RidingVehicleCanvas.h"
#include "game/ClothingSystem/ClothingShopPlace.h"
#include "game/ClothingSystem/DeliveryUniform.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Combat/SafeZone.h"
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"
#include "game/Entities/Human/NPC/NPCWorld.h"
#include "game/Entities/Human/Player/PropHolder.h"
#include "game/GarageSystem/Canvas/GarageCanvas.h"
#include "game/GarageSystem/GarageWorld.h"
#include "game/MoneySystem/GasStation/GasStationCanvas.h"
#include "game/Inventory/Canvas/InventoryCanvasController.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/WeaponShop/WeaponShopCanvas.h"
#include "game/Vehicles/ModificationSystem/UI/CustomizationCanvas.h"
#include "game/Roleplaying/Stats/UI/StatsUIController.h"
#include "game/Roleplaying/Supermarket/SupermarketCanvas.h"
#include "game/PhoneSystem/NopayApp.h"
#include "game/PhoneSystem/Phone.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/PhoneSystem/IEatApp/IEatApp.h"
#include "game/PhoneSystem/NuberApp/NuberApp.h"
#include "game/Entities/Human/NPC/NPCTemplates.h"
#include "game/Roleplaying/Jobs/JobsWorld.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Enviroment/City/CityWorld.h"
#include "game/Enviroment/Kite/KiteController.h"
#include "game/Enviroment/SoundManager/EnviromentalSoundManager.h"
#include "game/Enviroment/WheaterSystem/WheaterControls.h"
#include "game/Enviroment/WheaterSystem/WheaterWorld.h"
#include "game/LightingSystem/RealtimeLighting.h"
#include "game/Vehicles/EletricSystem/Radio/RadioPanel.h"
#include "game/LightingSystem/ReflectionUpdate.h"
#include "engine/render/ReflectionProbe.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/Menu/MenuScreens.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Misc/CameraRig.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/TextChat/TextChatController.h"
#include "game/Tutorial/TutorialJobs.h"
#include "game/Vehicles/Vehicle/Car/DrivingCarCanvas.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/DrivingMotorcycleCanvas.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"

namespace game {
namespace {

// The city's marker of the clothing shop's fitting spot.
constexpr std::string_view kClothingShopSpot = "ClothingShop Service 0";

// A flat square with a few blocks around the spawn point, for tests and benchmarks that do
// not need the city.
eng::GameObject& BuildFlatWorld(eng::Runtime& rt, bool render) {
  eng::GameObject* out = nullptr;
  rt.Build("FlatWorld", [&](eng::GameObject& root) {
    out = &root;
    // The collider takes its size on an unscaled object while the visible cube is a scaled child,
    // so the size is not applied to the collider twice. Without rendering the colliders remain and
    // the world plays the same.
    auto piece = [&](const char* name, eng::Vec3 at, eng::Vec3 size, eng::Rgba color) {
      eng::GameObject& go = rt.CreateObject(name, &root.GetTransform());
      go.GetTransform().SetLocalPosition(at);
      go.AddComponent<eng::BoxCollider>().SetSize(size);
      if (!render) return;
      eng::GameObject& look = rt.CreateObject("Look", &go.GetTransform());
      look.GetTransform().SetLocalScale(size);
      auto material = eng::Material::Create("Lit", name);
      material->SetColor(color);
      look.AddComponent<eng::MeshRenderer>(eng::Mesh::CreatePrimitive(eng::PrimitiveType::Cube), material);
    };
    // Centred at -0.5 with a height of 1, the ground has its top at y = 0, level with the spawn
    // point. Each block's centre is at half its height for the same reason: Block A is 12 high and
    // centred at 6, so it stands on the ground.
    piece("Ground", {0, -0.5f, 0}, {400, 1, 400}, {0.33f, 0.34f, 0.36f, 1});
    piece("Block A", {30, 6, 30}, {20, 12, 20}, {0.95f, 0.78f, 0.3f, 1});
    piece("Block B", {-30, 9, 30}, {20, 18, 20}, {0.4f, 0.65f, 0.85f, 1});
    piece("Block C", {30, 4, -30}, {20, 8, 20}, {0.85f, 0.45f, 0.4f, 1});
    // Carries the same marker name as the city's spawn point, and BuildWorldScene looks it up by
    // that name.
    eng::GameObject& spawn = rt.CreateObject(std::string(kSpawnPointMarker), &root.GetTransform());
    spawn.GetTransform().SetLocalPosition({0, 0, 0});
  });
  return *out;
}

}  // namespace

void BuildEconomy(eng::Runtime& rt) {
  // The balance is read again with every world: the room's mode decides what it is.
  rt.Build("Dinheiro", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
  // The phone in the hand, seen by everyone (the first holder is kept across loads).
  rt.Build("Props", [](eng::GameObject& go) {
    go.AddComponent<PropHolder>().props.push_back(
        Prop{std::string(kPhoneVisualTemplate), {-0.02f, 0.07f, 0.03f}, {-70, 0, 90}});
  });
}

// Writes the runtime's render settings outright, so a new world does not inherit the look of the
// last one. It runs whatever the options say about rendering, and before the weather system is
// built.
void BuildEnvironment(eng::Runtime& rt) {
  eng::RenderSettings& settings = eng::RenderSettings::Of(rt);
  // A clear tropical day: a deep blue sky, a pale haze on the horizon that the fog matches,
  // light from the sky above, the warm ground below and the bright sun.
  settings.Fog = true;
  // Linear fog starts at 120, is half way at 385 and hides everything from 650 on.
  settings.FogMode = eng::FogMode::Linear;
  settings.FogColor = {0.74f, 0.83f, 0.92f, 1};
  settings.FogStartDistance = 120;
  settings.FogEndDistance = 650;
  settings.AmbientMode = eng::AmbientMode::Trilight;
  settings.AmbientSkyColor = {0.62f, 0.72f, 0.88f, 1};
  settings.AmbientEquatorColor = {0.66f, 0.68f, 0.7f, 1};
  settings.AmbientGroundColor = {0.5f, 0.45f, 0.38f, 1};
  // The single ambient colour is set to the equator's, so it agrees with the middle of the
  // three-colour light.
  settings.AmbientLight = settings.AmbientEquatorColor;
  settings.AmbientIntensity = 0.8f;
  settings.Exposure = 1.0f;
  auto sky = eng::Material::Create("Skybox/Procedural", "Sky");
  sky->SetColor("_SkyTint", {0.3f, 0.55f, 0.9f, 1});
  sky->SetFloat("_Exposure", 1.0f);
  sky->SetFloat("_SunSize", 0.03f);
  sky->SetFloat("_AtmosphereThickness", 1.0f);
  settings.Skybox = sky;
  rt.Build("Céu", [&](eng::GameObject& pivot) {
    // The sun's arc: the clock turns the sun about its own x axis (rising at 06:00, highest
    // at noon); the pivot tilts the arc as a summer's day near the Tropic of Capricorn has
    // it, so that at the room's start (10:00) the sun stands high to the south-west with
    // short shadows to the north-east, and they swing round as the day goes on.
    const eng::Vec3 atTen = eng::Quat::Euler(60, 0, 0) * eng::Vec3::Forward();
    // From 06:00 to noon the sun turns 90 degrees, 15 an hour, so 10:00 is 60 degrees and its
    // light points along (0, -0.87, 0.5) before the tilt. The pivot turns exactly that direction
    // onto the wanted one.
    pivot.GetTransform().SetRotation(eng::Quat::FromToRotation(atTen, eng::Vec3(0.22f, -0.93f, 0.3f).Normalized()));
    eng::GameObject& go = rt.CreateObject("Sun", &pivot.GetTransform());
    // Must be the same 60 degrees as in atTen above, or the tilt would bring the sun to another
    // place in the sky than the one chosen.
    go.GetTransform().SetLocalRotation(eng::Quat::Euler(60, 0, 0));
    eng::Light& sun = go.AddComponent<eng::Light>(eng::LightType::Directional);
    sun.SetColor({1, 0.96f, 0.88f, 1});
    sun.SetIntensity(1.7f);
    sun.SetShadows(eng::LightShadows::Soft);
    settings.Sun = &sun;
    // The moon shines from the other side of the sky.
    eng::GameObject& moon = rt.CreateObject("Lua", &go.GetTransform());
    // As a child of the sun, half a turn away, the moon follows the clock without code of its own:
    // with the sun at 60 degrees it is at 240 and shines from below the horizon.
    moon.GetTransform().SetLocalRotation(eng::Quat::Euler(180, 0, 0));
    eng::Light& m = moon.AddComponent<eng::Light>(eng::LightType::Directional);
    // Black gives no light whatever the intensity, so the moon stays dark until something sets its
    // colour.
    m.SetColor({0, 0, 0, 1});
    m.SetIntensity(0.3f);
    m.SetShadows(eng::LightShadows::None);
  });
}

// `layout` and `jobs` may both be null. Without a layout, or with options.City off, the flat world
// is used; without jobs, the jobs world, the delivery uniform and the two job apps on the phone
// are left out.
WorldScene BuildWorldScene(eng::Runtime& rt, const WorldOptions& options, std::shared_ptr<const CityLayout> layout,
                           const std::vector<std::string>& characters, std::shared_ptr<const JobSettings> jobs) {
  WorldScene out;
  BuildEnvironment(rt);
  // Collects what the weather has to control while the city is built, so it must be complete
  // before BuildWheaterSystem is called further down.
  WheaterSceneParts weather;
  weather.Render = options.Render && options.PlayerScreens;

  if (options.City && layout) {
    CityWorldOptions city;
    city.Scene.Render = options.Render;
    city.Scene.Lights = options.Render;
    city.Scene.Navigation = options.NavMesh;
    city.BuildNavMesh = options.NavMesh;
    city.NavMeshCacheFile = options.NavMeshCache;
    // Called for the city's markers as BuildCityWorld makes them. Two kinds matter here, the
    // clothing shop's spot, picked by name, and the safe zones; the rest are left as they are.
    city.OnMarker = [](eng::GameObject& go, const CityMarker& marker) {
      if (marker.Kind == CityMarkerKind::ServicePoint && marker.Name == kClothingShopSpot)
        BuildClothingShopPlace(go, SharedWardrobeContent()->shop);
      if (marker.Kind != CityMarkerKind::SafeZone) return;
      // The zone's protection reaches as far as its marker says (the box's half diagonal
      // when no radius is given).
      float radius = marker.Radius;
      // Half the diagonal gives a circle that just reaches the box's corners: a 30 by 40 marker
      // has a diagonal of 50 and so a radius of 25. The height plays no part.
      if (radius <= 0) radius = 0.5f * std::sqrt(marker.Size.x * marker.Size.x + marker.Size.z * marker.Size.z);
      go.AddComponent<SafeZone>().radius = radius;
    };
    city.OnLamp = [](eng::GameObject& go, const CityLamp&) { go.AddComponent<RealtimeLighting>(); };
    CityWorld world = BuildCityWorld(rt, layout, city);
    // The lamps are night lights: off by day, switched on by the clock at dusk.
    weather.NightLights = world.Lamps;
    for (const auto& lamp : world.Lamps)
      if (eng::GameObject* go = lamp.Get()) go->SetActive(false);
    // The ground surfaces handed to the weather as the ones that get wet. A name the city has no
    // material for is skipped without a message, so renaming a material there means changing it
    // here too.
    for (const char* name : {"City/Asphalt", "City/LaneWhite", "City/LaneYellow", "City/Sidewalk", "City/Paving", "City/Kerb", "City/LotGround"})
      if (auto it = world.Materials.find(name); it != world.Materials.end()) weather.WetMaterials.push_back(it->second);
    // A failed navigation mesh is logged and the build goes on, so the city can still be used
    // without it.
    if (!world.NavMeshError.empty()) eng::Log::Error("world: navigation mesh not built: {}", world.NavMeshError);
    out.city = world.Root.Get();
    out.spawnPoint = world.FindMarker(kSpawnPointMarker);
    BuildNPCWorld(rt, *layout, options.Pedestrians);
  }
  // Taken when no city was wanted, when there is no layout, or when the city has no spawn marker.
  // Only the first is normal, so the others are logged. In the last case the flat world is added
  // beside the city, and out.city stays set.
  if (!out.spawnPoint) {
    if (options.City) eng::Log::Error("world: no city spawn point; using the flat world");
    eng::GameObject& flat = BuildFlatWorld(rt, options.Render);
    if (eng::Transform* t = flat.GetTransform().Find(kSpawnPointMarker)) out.spawnPoint = &t->GetGameObject();
  }

  BuildWheaterSystem(rt, weather);
  // weather.Render needs both Render and PlayerScreens, so a run that draws without a player's
  // screens gets no ambient sound and no kites.
  if (weather.Render) {
    BuildAmbientSound(rt);
    if (out.spawnPoint) BuildKites(rt, out.spawnPoint->GetTransform().Position());
  }

  // If the template cannot be instantiated, out.spawnManager keeps its initial value and the rest
  // of the world is still built.
  eng::GameObject* sm = rt.Instantiate(kSpawnManagerSceneKey);
  if (sm) {
    out.spawnManager = sm->GetComponent<SpawnManager>();
    out.spawnManager->Spawn = out.spawnPoint ? &out.spawnPoint->GetTransform() : nullptr;
    out.spawnManager->players = characters;
    // The vehicle holder has to exist before this function is called, since its instance is used
    // directly.
    out.spawnManager->vehicles = VehicleHolder::Instance()->TemplateNames();
  }
  if (options.City && layout && options.ParkedCars) {
    rt.Build("Carros estacionados", [&](eng::GameObject& go) {
      ParkedCars& parked = go.AddComponent<ParkedCars>();
      parked.settings = LoadParkingSettings(eng::Content());
      // The world's origin stands in when there is no spawn point, as it does for the shops and
      // the garage below.
      const eng::Vec3 near = out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{};
      parked.spots = KerbParkingSpots(*layout, parked.settings, near);
    });
  }
  GameManager& manager = BuildGameManager(rt);
  BuildEconomy(rt);
  // The layout is passed only when the city is in use, so a caller that supplies one with
  // options.City off does not get places put at city positions in the flat world. The same choice
  // is repeated for the builders below.
  BuildGarageWorld(rt, options.City ? layout.get() : nullptr,
                   out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{}, options.PlayerScreens);
  if (jobs) {
    // NPC content may be missing; the jobs world is then built with an empty list of passengers.
    const NPCContent* npcs = NPCContentOf(rt);
    BuildJobsWorld(rt, options.City ? layout.get() : nullptr, *jobs,
                   npcs ? PassengerTemplateNames(*npcs) : std::vector<std::string>{});
  }
  BuildEmoteHolder(rt);
  // The chat is built in every run, and its text area is connected below only when there is a HUD
  // to show it.
  TextChatController& chat = BuildTextChat(rt);
  if (options.PlayerScreens) {
    // Comes first among the screens because the chat, the driving screens, the camera and the
    // buttons hidden by the clothing shop all take parts from it.
    Hud hud = BuildHud(rt);
    chat.chatContent = hud.chat.content;
    if (hud.tutorial) hud.tutorial->progress = JobsTutorialProgress();
    if (jobs) hud.canvas->GetGameObject().AddComponent<DeliveryUniform>();
    BuildDrivingCarScreen(*hud.canvas);
    BuildDrivingMotorcycleScreen(*hud.canvas);
    BuildRidingVehicleScreen(*hud.canvas);
    BuildGarageCanvas(rt);
    BuildGasStation(rt, options.City ? layout.get() : nullptr,
                    out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{}, true);
    BuildSupermarket(rt, options.City ? layout.get() : nullptr,
                     out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{});
    BuildInventoryCanvas(rt);
    BuildWeaponShop(rt, options.City ? layout.get() : nullptr,
                    out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{});
    BuildCustomizationCanvas(rt, options.City ? layout.get() : nullptr,
                             out.spawnPoint ? out.spawnPoint->GetTransform().Position() : eng::Vec3{});
    BuildStatsUI(rt);
    // The phone has to exist before its apps are added to it. Its screen object may be missing,
    // which the search for the button allows for.
    PhoneScreen phone = BuildPhone(rt);
    // The phone's button steps aside while the player dresses.
    if (eng::Transform* button = phone.phone ? phone.phone->GetTransform().Find("Celular") : nullptr)
      if (hud.shop) hud.shop->objsToHide.emplace_back(&button->GetGameObject());
    BuildNopayApp(phone);
    if (jobs) {
      BuildNuberApp(phone);
      BuildIEatApp(phone);
    }
    // The list is read when the manager asks for it, not now, so it reflects the apps the phone
    // has at that moment. The function holds a Ref rather than a plain pointer because it may be
    // called after the phone is gone, and then returns an empty list. Empty entries are left out.
    manager.PhoneApps = [p = eng::Ref<Phone>(phone.phone)] {
      std::vector<InitializableApp*> apps;
      if (Phone* ph = p.Get())
        for (const auto& a : ph->apps)
          if (AppBase* app = a.Get()) apps.push_back(app);
      return apps;
    };
    CameraRig& camera = BuildCameraRig(rt);
    camera.crosshair = hud.camera.crosshair;
    camera.HitIndicator = hud.combat.hitIndicator;
    // The rig may already carry a listener, so one is added only if it is missing, to avoid a
    // second pair of ears.
    if (!camera.GetComponent<eng::AudioListener>()) camera.GetGameObject().AddComponent<eng::AudioListener>();
    if (out.spawnPoint) {
      const eng::Transform& s = out.spawnPoint->GetTransform();
      // The offset is along the world's axes, not the spawn point's: for a spawn at (10, 0, 20)
      // the camera starts at (10, 3, 15), and only its rotation follows the spawn point.
      camera.GetTransform().SetPositionAndRotation(s.Position() + eng::Vec3(0, 3, -5), s.Rotation());
    }
    RoomScreens rooms = BuildRoomScreens(rt);
    // The room's buttons step aside while the player dresses.
    if (hud.shop && rooms.exitButton)
      if (eng::Transform* menu = rooms.exitButton->GetTransform().Parent())
        hud.shop->objsToHide.emplace_back(&menu->GetGameObject());
    BuildWheaterControls(rt);
    BuildRadioPanel(rt);
    rt.Build("Reflexos", [&](eng::GameObject& go) {
      eng::GameObject& probe = rt.CreateObject("Sonda de reflexos", &go.GetTransform());
      probe.AddComponent<eng::ReflectionProbe>().SetSize({60, 30, 60});
      // The updater sits on the parent and is given the probe's object, so the probe has to be
      // created first.
      go.AddComponent<ReflectionUpdate>().reflectionProbeObj = &probe;
    });
  }
  // Parts that were not built keep their initial values, so a caller should test for the city, the
  // spawn point and the spawn manager before using them.
  return out;
}

}  // namespace game
