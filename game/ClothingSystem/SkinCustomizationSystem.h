#pragma once
// The character's clothing as other parts of the character see it: lists of categories and
// body parts to hide (each source adds its own entries and removes them again; repeats are
// allowed) and the refresh that applies them. The wardrobe implements it.
#include <vector>

#include "engine/net/NetworkBehaviour.h"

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

class SkinCustomizationSystem : public eng::NetworkBehaviour {
 public:
  std::vector<ClothingCategory> categoriesToRemove;
  std::vector<BodyParts> partsToRemove;

  // Recomputes what is visible from the worn pieces and the two lists.
  virtual void UpdateClothingSystem() = 0;
};

}  // namespace game
