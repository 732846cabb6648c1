#pragma once
// The rider's side of a motorcycle: the character swings onto the saddle (the slide moves its
// height too), hands to the bars first, then hips, legs and chest; getting off lets go in the
// reverse order, or all at once when it jumps off a moving motorcycle.
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"

namespace game {

class MotorcycleEnterSide : public EnterSide {
 protected:
  eng::Routine MoveToPosition(eng::Ref<EntityController> character) override;
  eng::Routine BlendOff(eng::Ref<EntityController> character, float len, bool jumping) override;
  bool SlidesHeight() const override { return true; }
};

}  // namespace game
