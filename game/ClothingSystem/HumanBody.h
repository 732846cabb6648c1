#pragma once
// One of the character's body meshes and the part it is (so clothes can hide what they cover).
#include "engine/core/Object.h"
#include "game/ClothingSystem/ClothingTypes.h"

namespace game {

class HumanBody : public eng::Component {
 public:
  BodyParts part = BodyParts::Torso;
};

}  // namespace game
