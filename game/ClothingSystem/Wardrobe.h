#pragma once
// Dresses a character template: its body as skinned meshes (head, torso, arms, hands, legs,
// feet, each a HumanBody), every piece of the wardrobe as a hidden skinned mesh with its
// ClothingPiece, and the SkinCustomizationSystem that decides what shows.
#include <memory>
#include <string>
#include <vector>

#include "game/ClothingSystem/WardrobeContent.h"

namespace eng {
class GameObject;
class Runtime;
}  // namespace eng

namespace game {

// Adds the wardrobe to `root`, which must carry its skeleton already (without one it adds
// nothing and says so in the log).
void BuildWardrobe(eng::GameObject& root, const WardrobeContent& wardrobe);
// Wraps the registered character templates of these names so each also gets the wardrobe.
void AddWardrobeToTemplates(eng::Runtime& rt, const std::vector<std::string>& templates,
                            std::shared_ptr<const WardrobeContent> wardrobe);
// The wardrobe the runtime's characters were dressed from, or none.
const WardrobeContent* WardrobeOf(eng::Runtime& rt);

}  // namespace game
