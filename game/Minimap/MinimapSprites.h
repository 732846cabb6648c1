#pragma once
// The minimap's pictures, drawn by code at start and registered as sprites of the runtime:
//   "icon:player"       the local player: an arrow pointing the way it faces
//   "icon:otherPlayer"  another player: a dot
//   "icon:personalCar"  a car of one's own: a badge with a car
//   "icon:personalBike" a motorcycle of one's own: a badge with a motorcycle
//   "icon:passenger"    someone to pick up: a badge with a person
//   "icon:destination"  where to go: a target
//   "icon:clothingShop" the clothing shop: a badge with a T-shirt
// Any MinimapIcon may name one of these (or any other registered sprite).
#include <memory>
#include <string_view>

namespace eng {
class Runtime;
class Texture2D;
}  // namespace eng

namespace game {

inline constexpr std::string_view kPlayerIcon = "icon:player";
inline constexpr std::string_view kOtherPlayerIcon = "icon:otherPlayer";
inline constexpr std::string_view kCarIcon = "icon:personalCar";        // the spawn manager's names
inline constexpr std::string_view kMotorcycleIcon = "icon:personalBike";
inline constexpr std::string_view kPassengerIcon = "icon:passenger";
inline constexpr std::string_view kDestinationIcon = "icon:destination";
inline constexpr std::string_view kClothingShopIcon = "icon:clothingShop";
inline constexpr std::string_view kMapPictureSprite = "minimap:city";

// Draws one of the icons above (null for an unknown id); `pixels` wide and high.
std::shared_ptr<eng::Texture2D> DrawMinimapIcon(std::string_view id, int pixels = 64);
// Registers every icon with the runtime's sprites (again replaces them).
void RegisterMinimapSprites(eng::Runtime& rt);

}  // namespace game
