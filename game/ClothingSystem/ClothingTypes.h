#pragma once
// The wardrobe's vocabulary: the categories a piece belongs to (a character wears at most one
// piece of each) and the body parts a piece may cover. Their numbers are the stored and
// content values.
#include <optional>
#include <string_view>

namespace game {

enum class ClothingCategory : int {
  Hair = 0,
  Beard = 1,
  Hat = 2,
  EyesAcessory = 3,
  MouthAcessory = 4,
  NeckAcessory = 5,
  Shirt = 6,
  Vest = 7,
  Jacket = 8,
  RightWristAcessory = 9,
  LeftWristAcessory = 10,
  Gloves = 11,
  Backpack = 12,
  Bottom = 13,
  Shoes = 14,
  HelmetRocam = 15,
  NumberOfElements = 16,
};

enum class BodyParts : int {
  Head = 0,
  Torso = 1,
  UpperArms = 2,
  LowerArms = 3,
  Hands = 4,
  Legs = 5,
  Feet = 6,
  NumberOfElements = 7,
};

inline constexpr int kClothingCategoryCount = static_cast<int>(ClothingCategory::NumberOfElements);
inline constexpr int kBodyPartCount = static_cast<int>(BodyParts::NumberOfElements);

// The enumeration names ("Hair", "Torso", ...), as content writes them.
std::string_view ClothingCategoryName(ClothingCategory c);
std::string_view BodyPartName(BodyParts p);
std::optional<ClothingCategory> ParseClothingCategory(std::string_view name);
std::optional<BodyParts> ParseBodyPart(std::string_view name);

}  // namespace game
