#pragma once
// The clothing shop's place in the world, built at its fitting spot before the shop's door:
// the trigger volume (ClothingShopBlip) a metre square, a pink disc on the ground that marks
// it, the fixed camera in front of it, the shop's mark on the minimap, and round it a wider
// zone (ActivateObject) where the player is safe and a hint says to step onto the disc.
#include <string_view>

namespace eng {
class GameObject;
}

namespace game {

class ClothingShopBlip;
struct ClothingShopSettings;

namespace shop_text {
inline constexpr std::string_view kStepIn = "Varal Modas: pise no círculo rosa para trocar de roupa";
}  // namespace shop_text

// `spot` stands on the fitting spot, facing out of the shop.
ClothingShopBlip& BuildClothingShopPlace(eng::GameObject& spot, const ClothingShopSettings& shop);

}  // namespace game
