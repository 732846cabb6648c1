/*
 * Builds the city's objects in a runtime from a generated layout and reports what was made.
 * LoadCityWorld reads the settings and generates the layout, then hands over to BuildCityWorld,
 * which fills a root object through a CitySceneTarget and afterwards builds the navigation mesh
 * from the scene. The layout is shared by the returned CityWorld and the CityMap on the root,
 * where CityMap::Find looks it up.
 */
#include "game/Enviroment/City/CityWorld.h"

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavMeshWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Enviroment/City/CityGenerator.h"

namespace game {

eng::GameObject* CityWorld::FindMarker(std::string_view name) const {
  // Empty references are skipped, and the first marker wins when names repeat.
  for (const auto& m : Markers)
    if (m && m->Name() == name) return m.Get();
  return nullptr;
}

const CityLayout* CityMap::Find(const eng::Runtime& runtime) {
  const CityMap* map = runtime.FindObjectOfType<CityMap>(true);
  return map && map->layout_ ? map->layout_.get() : nullptr;
}

CityWorld BuildCityWorld(eng::Runtime& runtime, std::shared_ptr<const CityLayout> layout, const CityWorldOptions& options) {
  CityWorld world;
  world.Layout = layout;
  if (!layout) {
    eng::Log::Error("city: no layout to build");
    return world;
  }
  // A copy, so that colliders can be switched off below without changing the caller's options.
  CitySceneOptions scene = options.Scene;
  if (scene.Physics && !eng::PhysicsWorld::Of(runtime)) {
    eng::Log::Error("city: the runtime has no physics world; the city is built without colliders");
    scene.Physics = false;
  }
  eng::GameObject& root = runtime.Build("City", [&](eng::GameObject& city) {
    city.AddComponent<CityMap>(layout);
    CitySceneTarget target(runtime, city.GetTransform(), scene);
    // The callbacks must be in place before BuildCity runs, since the target is given its lamps
    // and markers there.
    target.OnLamp = options.OnLamp;
    target.OnMarker = options.OnMarker;
    BuildCity(*layout, target);
    world.Pieces = target.Pieces();
    world.Lamps = target.Lamps();
    world.Markers = target.Markers();
    world.Materials = target.Materials();
  });
  world.Root = &root;

  if (options.BuildNavMesh && scene.Navigation) {
    eng::NavMeshWorld& nav = eng::NavMeshWorld::Of(runtime);
    world.NavMeshBuilt = nav.BuildFromScene(runtime, options.Nav, options.NavMeshCacheFile);
    // An empty error with NavMeshBuilt false thus also covers the case where no mesh was asked
    // for.
    if (!world.NavMeshBuilt) world.NavMeshError = nav.LastError();
  }
  eng::Log::Info("city: {} pieces, {} buildings, {} lamps, {} spawn points{}", world.Pieces.size(),
                 layout->Buildings.size(), layout->Lamps.size(), layout->SpawnPoints.size(),
                 world.NavMeshBuilt ? ", navigation mesh built" : "");
  return world;
}

CityWorld LoadCityWorld(eng::Runtime& runtime, const eng::Content& content, const CityWorldOptions& options) {
  const CitySettings settings = LoadCitySettings(content);
  return BuildCityWorld(runtime, std::make_shared<const CityLayout>(GenerateCity(settings)), options);
}

}  // namespace game
