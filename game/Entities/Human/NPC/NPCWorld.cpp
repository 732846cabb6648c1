/*
 * Turns the city's pedestrian loops into scene objects: each loop becomes a child of one root with
 * its points as nodes, and the same list of systems goes to both the path holder and the spawner.
 * The spawner is only configured here, not run. The content is looked up from the runtime, so the
 * NPC templates have to be registered first; without them both returned pointers stay null.
 */
#include "game/Entities/Human/NPC/NPCWorld.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "game/Entities/Human/NPC/AI/Navigation/NPCPaths.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianLoops.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianNavigationSystem.h"
#include "game/Entities/Human/NPC/AI/Navigation/Pedestrian/PedestrianSpawner.h"
#include "game/Entities/Human/NPC/NPCTemplates.h"
#include "game/Enviroment/City/CityLayout.h"

namespace game {

NPCWorld BuildNPCWorld(eng::Runtime& rt, const CityLayout& city, int pedestrians) {
  NPCWorld out;
  const NPCContent* content = NPCContentOf(rt);
  if (!content) {
    eng::Log::Error("world: no NPC content; the city stays without pedestrians");
    return out;
  }
  const std::vector<PedestrianLoop> loops = PedestrianLoopsOf(city);
  rt.Build("NPCPaths", [&](eng::GameObject& root) {
    std::vector<eng::Ref<PedestrianNavigationSystem>> systems;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      eng::GameObject& go = rt.CreateObject("Loop " + std::to_string(i), &root.GetTransform());
      PedestrianNavigationSystem& loop = go.AddComponent<PedestrianNavigationSystem>();
      for (const eng::Vec3& p : loops[i].nodes) loop.allNodes.push_back(std::make_shared<NavNode>(p));
      systems.emplace_back(&loop);
    }
    out.paths = &root.AddComponent<NPCPaths>();
    out.paths->paths = systems;
    out.spawner = &root.AddComponent<PedestrianSpawner>();
    out.spawner->templateName = std::string(kPedestrianTemplate);
    // A count of 0 is kept and asks for no pedestrians; only a negative one, such as the default
    // -1, falls back to the content.
    out.spawner->count = pedestrians >= 0 ? pedestrians : content->pedestrians.count;
    out.spawner->spawnPerFrame = content->pedestrians.spawnPerFrame;
    out.spawner->loops = systems;
    out.spawner->centre = city.Square.Center;
  });
  return out;
}

}  // namespace game
