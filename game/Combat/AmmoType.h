#pragma once
// The three kinds of ammunition; a weapon draws from the reserve of its kind. The values
// index the reserves list and the stored keys "Ammo" + t + mode: never renumber them.
#include <cstdint>
#include <string_view>

namespace game {

enum class AmmoType : std::int32_t {
  Pistol = 0,
  Rifle = 1,
  Sniper = 2,
  Length = 3,  // the number of kinds
};

inline constexpr int kAmmoTypeCount = static_cast<int>(AmmoType::Length);

// The enumeration's own name ("Pistol", "Rifle", "Sniper").
constexpr std::string_view AmmoTypeName(AmmoType type) {
  switch (type) {
    case AmmoType::Pistol: return "Pistol";
    case AmmoType::Rifle: return "Rifle";
    case AmmoType::Sniper: return "Sniper";
    case AmmoType::Length: break;
  }
  return "Pistol";
}

}  // namespace game
