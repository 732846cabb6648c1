#pragma once
// The world scene's NPC objects: the pedestrian loops of the city (one object per loop under
// "NPCPaths", with the node grid) and the spawner that fills them with pedestrians on the host.
#include <memory>

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;
class NPCPaths;
class PedestrianSpawner;

struct NPCWorld {
  NPCPaths* paths = nullptr;
  PedestrianSpawner* spawner = nullptr;
};

// `pedestrians` < 0 takes the content's count. Without NPC content nothing is built.
NPCWorld BuildNPCWorld(eng::Runtime& rt, const CityLayout& city, int pedestrians = -1);

}  // namespace game
