#pragma once
// The world's clock and weather object: its network template (the clock, the two weather
// kinds and the curves and colours of a tropical day) and, for a peer that draws, the sun
// and the moon, both skies, the cloud layer, the rain and what the weather switches.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace eng {
class Material;
class Runtime;
}  // namespace eng

namespace game {

class WheaterSystem;

inline constexpr std::string_view kWheaterSystemSceneKey = "WheaterSystem";

void RegisterWheaterSystemTemplate(eng::Runtime& rt);

struct WheaterSceneParts {
  bool Render = true;  // the cloud layer and the rain (a headless peer leaves them out)
  std::vector<eng::Ref<eng::GameObject>> NightLights;         // on only at night
  std::vector<std::shared_ptr<eng::Material>> WetMaterials;   // streets that the rain wets
};

// Instantiates the weather object in the active scene and wires it to the scene's sun and
// skies (made by BuildEnvironment). Null when the template is not registered.
WheaterSystem* BuildWheaterSystem(eng::Runtime& rt, const WheaterSceneParts& parts);

}  // namespace game
