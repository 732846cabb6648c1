/*
 * Assembles a complete peer: the runtime with its subsystems, the settings, the network templates,
 * the scene list and the room manager. Content that does not change is loaded on first use into
 * function statics and shared by the runtimes of the process. MakeGameRuntime runs the steps in
 * order, settings and language before templates, and templates before scenes. Boot then loads the
 * first scene and Step advances the frames. The runtime made here is current only inside the
 * scopes opened on it, so several peers can live in one process.
 */
#include "game/GameRuntime/GameRuntime.h"

#include <mutex>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/QualitySettings.h"
#include "engine/core/Log.h"
#include "engine/services/OnlineServices.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/BASE/NamePlate/NamePlateConfig.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Menu/Language/LanguageController.h"
#include "game/Menu/Settings/GameSettings.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/NPC/NPCTemplates.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Menu/LoadingScreen/BootScene.h"
#include "game/Menu/MenuScreens.h"
#include "game/Misc/CharacterLook.h"
#include "game/ClothingSystem/Wardrobe.h"
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Enviroment/WheaterSystem/WheaterWorld.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/TextChat/ChatTemplates.h"

namespace game {
namespace {

// The once_flag lets one thread load while others calling at the same time wait for the result. If
// loading throws, the flag stays unset and the next call tries again.
std::shared_ptr<const CharacterContent> SharedCharacters() {
  static std::once_flag once;
  static std::shared_ptr<const CharacterContent> content;
  std::call_once(once, [] { content = LoadCharacterContent(eng::Content()); });
  return content;
}

// The weapons, with their animation sets on the characters' own animation library.
std::shared_ptr<const WeaponCatalogue> SharedWeapons() {
  // Loading the weapons calls SharedCharacters from inside this call_once. That works because each
  // loader has its own flag; sharing one flag between them would deadlock.
  static std::once_flag once;
  static std::shared_ptr<const WeaponCatalogue> catalogue;
  std::call_once(once, [] { catalogue = LoadWeaponCatalogue(eng::Content(), *SharedCharacters()->animation); });
  return catalogue;
}

// The loader returns the content by value, so it is moved into one shared const object that
// callers hold by pointer.
std::shared_ptr<const NPCContent> SharedNPCs() {
  static std::once_flag once;
  static std::shared_ptr<const NPCContent> content;
  std::call_once(once, [] { content = std::make_shared<const NPCContent>(LoadNPCContent(eng::Content())); });
  return content;
}

std::shared_ptr<const JobSettings> SharedJobs() {
  static std::once_flag once;
  static std::shared_ptr<const JobSettings> settings;
  std::call_once(once, [] { settings = std::make_shared<const JobSettings>(LoadJobSettings(eng::Content())); });
  return settings;
}

}  // namespace

const std::vector<std::string>& CharacterTemplateNames() {
  // The names are copied once, in the order of the loaded characters. Callers index this list, so
  // reordering the content changes which character a stored index selects.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const CharacterSettings& s : SharedCharacters()->characters) out.push_back(s.name);
    return out;
  }();
  return names;
}

const CitySettings& SharedCitySettings() {
  // A function static lives until the process ends, so callers may keep the returned reference.
  static const CitySettings settings = LoadCitySettings(eng::Content());
  return settings;
}

// The first caller pays for generating the city, and calls made meanwhile block until it is done.
// Later calls return the same layout.
std::shared_ptr<const CityLayout> SharedCityLayout() {
  static std::once_flag once;
  static std::shared_ptr<const CityLayout> layout;
  std::call_once(once, [] {
    layout = std::make_shared<const CityLayout>(GenerateCity(SharedCitySettings()));
  });
  return layout;
}

// Templates are built up in steps: the characters are registered first, then the wardrobe and the
// emotes are added to those same templates by name. Keep the registration ahead of the additions.
void RegisterGameTemplates(eng::Runtime& rt, bool draws) {
  RegisterCharacterTemplates(rt, SharedCharacters());
  RegisterWeaponContent(rt, SharedWeapons());
  // The wardrobe carries the worn list every peer keeps (the server checks it), so it is
  // there on a peer that draws nothing too.
  AddWardrobeToTemplates(rt, CharacterTemplateNames(), SharedWardrobeContent());
  AddEmotesToTemplates(rt, CharacterTemplateNames());
  RegisterNPCTemplates(rt, SharedNPCs());
  // A peer that does not draw has its characters made headless only after the wardrobe, emotes and
  // NPCs are in place. The list starts with the playable characters and gains the pedestrian and
  // the passengers, so a new kind of character template has to be added here too.
  if (!draws) {
    std::vector<std::string> characters = CharacterTemplateNames();
    characters.emplace_back(kPedestrianTemplate);
    for (const std::string& name : PassengerTemplateNames(*SharedNPCs())) characters.push_back(name);
    MakeCharacterTemplatesHeadless(rt, characters);
  }
  RegisterSpawnManagerTemplate(rt);
  RegisterWheaterSystemTemplate(rt);
  RegisterVehicleTemplates(rt);
  RegisterNuberSystemTemplate(rt);
  RegisterGarageControllerTemplate(rt);
  RegisterNamePlateTemplate(rt);
  RegisterPhoneTemplates(rt);
  RegisterChatTemplates(rt);
}

// The scene callbacks run long after this function returns, so they capture the world options by
// value. A reference would dangle, because MakeGameRuntime passes a local copy.
void RegisterGameScenes(eng::Runtime& rt, const WorldOptions& world) {
  RegisterBootScene(rt);
  rt.Scenes().Register({kMenuScene, std::string(kMenuSceneName), [](eng::Runtime& r) { BuildMenuScene(r); }, {}});
  // The city is generated once per process; a first world load pays for it in its stage.
  rt.Scenes().Register({kWorldScene, std::string(kWorldSceneName),
                        [world](eng::Runtime& r) {
                          // The layout is already cached when the stage below has run, so this
                          // call only fetches the pointer. Without a city the builder receives
                          // null.
                          BuildWorldScene(r, world, world.City ? SharedCityLayout() : nullptr, CharacterTemplateNames(),
                                          SharedJobs());
                        },
                        {[world](eng::Runtime&) {
                          // The result is dropped on purpose: the call is made to fill the
                          // process-wide cache before the scene is built.
                          if (world.City) SharedCityLayout();
                        }}});
}

// The plain pointers in the result refer to objects that belong to the runtime, so they are valid
// only as long as it is. Moving the result keeps them valid, since the runtime itself stays at its
// heap address.
GameRuntime MakeGameRuntime(const GameRuntimeOptions& options) {
  GameRuntime out;
  eng::Runtime::Options ro;
  ro.name = options.Name;
  ro.seed = options.Seed;
  ro.fixedDeltaTime = options.FixedDeltaTime;
  out.Runtime = std::make_unique<eng::Runtime>(ro);
  eng::Runtime& rt = *out.Runtime;
  eng::Runtime::Scope scope(rt);

  eng::Device::Options device;
  device.dataFolder = options.DataFolder;
  device.inMemorySettings = options.InMemorySettings;
  out.Device = &rt.AddSubsystem<eng::Device>(device);
  out.Physics = &rt.AddSubsystem<eng::PhysicsWorld>();
  // With online services off, Services stays null, so code using it has to check first.
  if (options.OnlineServices) {
    eng::services::OnlineServices::Config sc;
    sc.host = options.RoomdHost;
    sc.port = options.RoomdPort;
    sc.tls = options.RoomdTls;
    sc.caFile = options.RoomdCaFile;
    // A peer with in-memory settings gets no token path here, so its sign-in is not pointed at a
    // file in the data folder.
    if (!options.InMemorySettings) sc.tokenFile = (out.Device->App().DataPath() / "signin.token").string();
    out.Services = &rt.AddSubsystem<eng::services::OnlineServices>(sc);
  }
  out.Network = &rt.AddSubsystem<eng::NetworkManager>(rt);
  // The host takes no position outside the world (every position rule checks this box).
  out.Network->WorldMin = SharedCitySettings().WorldMin();
  out.Network->WorldMax = SharedCitySettings().WorldMax();
  // Pointer and key input reach the UI model whether or not a window draws it.
  eng::InstallUi(rt);

  ApplyGraphicsQuality(rt, *out.Device, options.QualityLevel);
  GameSettings::Of(rt).LoadAndApply(options.QualityLevel);
  LanguageController::Of(rt);  // before any translated text starts
  RegisterGameTemplates(rt, options.World.Render);
  // The options are const, so the cache path is filled in on a copy. A path given by the caller is
  // kept.
  WorldOptions world = options.World;
  // A device keeps the city's navigation mesh in its data folder (a peer without stored
  // files, such as a test's, builds it every time unless told where).
  if (world.NavMesh && world.NavMeshCache.empty() && !options.InMemorySettings && !out.Device->App().DataPath().empty())
    world.NavMeshCache = (out.Device->App().DataPath() / kNavMeshCacheFile).string();
  RegisterGameScenes(rt, world);
  out.Rooms = &BuildServerInstanceManager(rt);
  out.Rooms->LocalRoomPort = options.LocalRoomPort;
  // Without transports from the caller, the room manager keeps its own choice.
  if (options.Transports) out.Rooms->SetTransports(options.Transports);
  return out;
}

bool ApplyGraphicsQuality(eng::Runtime& rt, eng::Device& device, int level) {
  eng::QualitySettings& q = eng::QualitySettings::Of(rt);
  q.LoadLevels(eng::Content());
  // A negative level means the stored setting, which then passes the same upper limit check as an
  // explicit one. With three levels, 3 is refused, the log names the range 0..2 and level 0 is
  // applied.
  if (level < 0) level = device.Settings().GetInt("quality", 0);
  if (level >= q.LevelCount()) {
    eng::Log::Error("graphics quality level {} does not exist (0..{}); using 0", level, q.LevelCount() - 1);
    q.SetQualityLevel(0);
    return false;
  }
  return q.SetQualityLevel(level);
}

void GameRuntime::Boot() {
  // Loading runs with this runtime current, as code it calls may look up the current runtime's
  // instances.
  eng::Runtime::Scope scope(*Runtime);
  Runtime->Scenes().Load(kBootScene);
}

void GameRuntime::Step(float seconds) { Runtime->Step(seconds); }

}  // namespace game
