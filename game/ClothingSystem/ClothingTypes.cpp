/*
 * Translates the two clothing enumerations to their content names and back. Each enumeration has
 * one table indexed by its number, used in both directions, so a table's order must match its
 * enumeration.
 */
#include "game/ClothingSystem/ClothingTypes.h"

#include <array>

namespace game {
namespace {
// Position is meaning: "Hat" is at index 2 because Hat is 2. A name too many fails to compile, but
// one too few would leave an empty entry at the end.
constexpr std::array<std::string_view, kClothingCategoryCount> kCategoryNames = {
    "Hair",  "Beard",  "Hat",    "EyesAcessory",       "MouthAcessory",     "NeckAcessory", "Shirt",  "Vest",
    "Jacket", "RightWristAcessory", "LeftWristAcessory", "Gloves", "Backpack", "Bottom", "Shoes", "HelmetRocam"};
constexpr std::array<std::string_view, kBodyPartCount> kPartNames = {"Head",  "Torso", "UpperArms", "LowerArms",
                                                                     "Hands", "Legs",  "Feet"};
}  // namespace

std::string_view ClothingCategoryName(ClothingCategory c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < kClothingCategoryCount ? kCategoryNames[static_cast<std::size_t>(i)] : "NumberOfElements";
}

std::string_view BodyPartName(BodyParts p) {
  const int i = static_cast<int>(p);
  return i >= 0 && i < kBodyPartCount ? kPartNames[static_cast<std::size_t>(i)] : "NumberOfElements";
}

// The match is exact, including case: "Hat" gives Hat, "hat" gives nothing. "NumberOfElements" is
// not in the table and gives nothing too.
std::optional<ClothingCategory> ParseClothingCategory(std::string_view name) {
  for (int i = 0; i < kClothingCategoryCount; ++i)
    if (kCategoryNames[static_cast<std::size_t>(i)] == name) return static_cast<ClothingCategory>(i);
  return std::nullopt;
}

std::optional<BodyParts> ParseBodyPart(std::string_view name) {
  for (int i = 0; i < kBodyPartCount; ++i)
    if (kPartNames[static_cast<std::size_t>(i)] == name) return static_cast<BodyParts>(i);
  return std::nullopt;
}

}  // namespace game
