#pragma once
// The combat HUD's pictures, drawn by code and registered as sprites of the runtime:
//   "combat:hands"        bare hands: a fist (the weapon button and the wheel's empty hand)
//   "combat:slot"         a wheel slot
//   "combat:slotSelected" the slot the pointer is on
//   "combat:hit"          the hit marker shown at the crosshair when a shot hits
//   "combat:ghost"        passive mode's ghost
#include <memory>
#include <string_view>

namespace eng {
class Runtime;
class Texture2D;
}  // namespace eng

namespace game {

inline constexpr std::string_view kHandsSprite = "combat:hands";
inline constexpr std::string_view kSlotSprite = "combat:slot";
inline constexpr std::string_view kSlotSelectedSprite = "combat:slotSelected";
inline constexpr std::string_view kHitSprite = "combat:hit";
inline constexpr std::string_view kGhostSprite = "combat:ghost";

// One of the pictures above (null for another id), `pixels` wide and high.
std::shared_ptr<eng::Texture2D> DrawCombatSprite(std::string_view id, int pixels = 128);
void RegisterCombatSprites(eng::Runtime& rt);

}  // namespace game
