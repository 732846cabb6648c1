#pragma once
// A car template's lamps: blinkers on the body's indicator slots, headlights with two
// spot lights that light the road ahead, brake lights with a red glow behind, reverse
// lights; and, on a model with beacon lamps, the rotating beacon with its siren.
namespace eng {
class GameObject;
class MeshRenderer;
}  // namespace eng

namespace game {

struct CarLookSettings;

void AddCarLights(eng::GameObject& root, eng::MeshRenderer& body, const CarLookSettings& look);

}  // namespace game
