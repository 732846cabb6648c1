#pragma once
// The world scene's entry to the city: load the settings, generate the layout, build the
// objects and the navigation mesh. The same call serves the headless host and the drawn
// client.
//
//   game::CityWorld city = game::LoadCityWorld(runtime, eng::Content());
//   const game::CityPose& spawn = city.Layout->SpawnPoints.front();
//
// Later, anything in the runtime finds the layout through CityMap::Find(runtime).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/nav/NavMeshTypes.h"
#include "game/Enviroment/City/CityBuildTarget.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/Enviroment/City/CitySceneTarget.h"
#include "game/Enviroment/City/CitySettings.h"

namespace eng {
class Content;
class Runtime;
}  // namespace eng

namespace game {

struct CityWorldOptions {
  CitySceneOptions Scene;
  // Builds the runtime's navigation mesh from the city's surfaces right away (a few seconds
  // for the full city); off, the sources stay in the scene for a later BuildFromScene.
  bool BuildNavMesh = true;
  eng::NavMeshBuildSettings Nav;
  // Where the built navigation mesh is kept between runs (loaded while the city and the
  // builder are unchanged, rebuilt and replaced otherwise); empty: built every time.
  std::string NavMeshCacheFile;
  std::function<void(eng::GameObject&, const CityLamp&)> OnLamp;
  std::function<void(eng::GameObject&, const CityMarker&)> OnMarker;
};

struct CityWorld {
  eng::Ref<eng::GameObject> Root;  // "City"
  std::shared_ptr<const CityLayout> Layout;
  std::vector<eng::Ref<eng::GameObject>> Pieces;   // roads, blocks, outskirts, markers
  std::vector<eng::Ref<eng::GameObject>> Lamps;    // each carries its (switched off) Light
  std::vector<eng::Ref<eng::GameObject>> Markers;  // spawn points, safe zones, lot points
  // The city's shared materials by name ("Asphalt", "Sidewalk", ...), for what changes
  // their look (the rain wets the streets).
  std::map<std::string, std::shared_ptr<eng::Material>> Materials;
  bool NavMeshBuilt = false;
  std::string NavMeshError;  // why the navigation mesh was not built, when it was asked for

  // The marker object of a name ("SpawnPoint 0", "GasStation", "SafeZone Praça"), or null.
  eng::GameObject* FindMarker(std::string_view name) const;
};

// Carries the layout on the city's root object.
class CityMap final : public eng::Component {
 public:
  CityMap() = default;
  explicit CityMap(std::shared_ptr<const CityLayout> layout) : layout_(std::move(layout)) {}
  const CityLayout& Layout() const { return *layout_; }
  const std::shared_ptr<const CityLayout>& LayoutPtr() const { return layout_; }
  // The city of a runtime, or null when none is built.
  static const CityLayout* Find(const eng::Runtime& runtime);

 private:
  std::shared_ptr<const CityLayout> layout_;
};

// Builds the city in the runtime's active scene, under a new root object "City" at the origin.
CityWorld BuildCityWorld(eng::Runtime& runtime, std::shared_ptr<const CityLayout> layout, const CityWorldOptions& options = {});
// Loads the settings (content/city/city.json, errors as eng::ContentError), generates with
// their seed and builds.
CityWorld LoadCityWorld(eng::Runtime& runtime, const eng::Content& content, const CityWorldOptions& options = {});

}  // namespace game
