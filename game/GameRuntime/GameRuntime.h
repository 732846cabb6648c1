#pragma once
// One peer of the game as every program makes it (the desktop client, the headless host,
// its bots, tests and benchmarks): a Runtime with its device, physics world, network
// manager and online services, the character, spawn-manager and name-plate templates, the
// build list's three scenes (0 boot, 1 "Menu", 2 world) and the room manager that outlives
// them. Boot() loads scene 0; from there the player's (or a script's) answers lead on.
//
//   game::GameRuntime peer = game::MakeGameRuntime({.Name = "cliente"});
//   peer.Boot();
//   while (running) peer.Runtime->Step(dt);
//
// The read-only content (characters, the generated city) is loaded once per process and
// shared by every runtime made in it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/GameRuntime/WorldScene.h"

namespace eng {
class Device;
class NetworkManager;
class PhysicsWorld;
class Runtime;
namespace services {
class OnlineServices;
}
}  // namespace eng

namespace game {

struct CityLayout;
struct CitySettings;
class RoomTransports;
class ServerInstanceManager;

// The city's navigation mesh in a device's data folder (see WorldOptions::NavMeshCache).
inline constexpr const char* kNavMeshCacheFile = "cidade.navmesh";

struct GameRuntimeOptions {
  std::string Name = "game";  // prefixes the runtime's log lines
  std::uint64_t Seed = 1;
  float FixedDeltaTime = 0.02f;
  // The device's data folder (settings, sign-in token); empty: the user's own.
  std::filesystem::path DataFolder;
  bool InMemorySettings = false;
  // The online services (roomd's sign-in, lobby and relay); off: none (offline only).
  bool OnlineServices = true;
  std::string RoomdHost = "127.0.0.1";
  int RoomdPort = 7770;
  bool RoomdTls = false;     // HTTPS, its certificate verified
  std::string RoomdCaFile;   // the authority of a private roomd's certificate; empty: the system's
  // The offline room's port.
  std::uint16_t LocalRoomPort = 27015;
  // Where the rooms' transports come from; null: ENet offline and the relay online.
  std::shared_ptr<RoomTransports> Transports;
  WorldOptions World;
  // The graphics quality level (content/render/QualityLevels.json) for this run; -1: the
  // stored "quality" setting (0, the lowest, on a fresh install).
  int QualityLevel = -1;
};

struct GameRuntime {
  std::unique_ptr<eng::Runtime> Runtime;
  eng::Device* Device = nullptr;
  eng::PhysicsWorld* Physics = nullptr;
  eng::NetworkManager* Network = nullptr;
  eng::services::OnlineServices* Services = nullptr;
  ServerInstanceManager* Rooms = nullptr;

  // Loads the boot scene, as the application does when it starts.
  void Boot();
  // Steps one frame of `seconds` with this runtime current.
  void Step(float seconds);
};

GameRuntime MakeGameRuntime(const GameRuntimeOptions& options);

// Loads the quality levels from content and switches to `level` (-1: the stored "quality"
// setting). A level out of range falls back to 0 with a log line; false then.
bool ApplyGraphicsQuality(eng::Runtime& rt, eng::Device& device, int level = -1);

// The character templates players choose from (the "Character" setting indexes it).
const std::vector<std::string>& CharacterTemplateNames();
// The city every runtime of this process builds (generated from content on first use), and
// its settings (the world's limits among them).
std::shared_ptr<const CityLayout> SharedCityLayout();
const CitySettings& SharedCitySettings();

// The templates a peer needs (also for tests that build their own runtimes): characters
// with their look (on a peer that draws nothing, without it: see
// MakeCharacterTemplatesHeadless), the weapons, the spawn manager and the name plate.
void RegisterGameTemplates(eng::Runtime& rt, bool draws = true);
// The build list: boot, menu and the world with these options.
void RegisterGameScenes(eng::Runtime& rt, const WorldOptions& world);

}  // namespace game
