#pragma once
// The side of a car seat: the character steps up to the door and sits down while its hips
// and legs, then its arms and chest, settle on the seat's targets; it gets out the same way,
// everything letting go at once.
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"

namespace game {

class CarEnterSide : public EnterSide {
 protected:
  eng::Routine MoveToPosition(eng::Ref<EntityController> character) override;
  eng::Routine BlendOff(eng::Ref<EntityController> character, float len, bool jumping) override;
};

}  // namespace game
