#pragma once
// The world scene (scene 2): the city with its spawn points, street lamps and safe zones,
// the sky and the sun, the spawn manager, the game manager, and for the local player the
// HUD, the follow camera and the in-room screens. The same builder serves a drawn client, a
// headless host and a bot; the options leave out what a peer does not need.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;
struct JobSettings;
class SpawnManager;

struct WorldOptions {
  // The generated city; off: a flat 400 x 400 m square with a few blocks (tests, benchmarks).
  bool City = true;
  // Meshes, materials and lamp lights (plain data; a headless peer may keep them).
  bool Render = true;
  // The navigation mesh (walking to vehicles, NPCs); it takes a few seconds to build, so
  // it is kept in NavMeshCache (when named) and loaded from there while the city is unchanged.
  bool NavMesh = true;
  std::string NavMeshCache;
  // The local player's screens: HUD, follow camera, in-room screens.
  bool PlayerScreens = true;
  // Free cars parked along the kerbs of the city (spawned by the host).
  bool ParkedCars = true;
  // Pedestrians the host puts on the city's sidewalks; -1 takes content/npc's count.
  int Pedestrians = -1;
};

inline constexpr std::string_view kWorldSceneName = "World";
inline constexpr std::string_view kSpawnPointMarker = "SpawnPoint 0";

struct WorldScene {
  SpawnManager* spawnManager = nullptr;
  eng::GameObject* spawnPoint = nullptr;
  eng::GameObject* city = nullptr;  // none in the flat world
};

// Builds the world into the active scene. `layout` is the city to build (shared by every
// runtime of a process); `characters` are the character templates players choose from.
// `jobs` are the taxi and delivery jobs' settings (none: the world has no jobs).
WorldScene BuildWorldScene(eng::Runtime& rt, const WorldOptions& options, std::shared_ptr<const CityLayout> layout,
                           const std::vector<std::string>& characters,
                           std::shared_ptr<const JobSettings> jobs = nullptr);

// The money of this device and the props characters hold (the phone).
void BuildEconomy(eng::Runtime& rt);

// The sky, the sun, fog and ambient light of the day.
void BuildEnvironment(eng::Runtime& rt);

}  // namespace game
