#pragma once
// The pillion passenger's side of a motorcycle: head first, then hips, legs and chest, the
// hands last (they hold on to the rider); getting off lets the hands go first. Its routines
// live beside the rider's (MotorcycleEnterSide.cpp), which they mirror.
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"

namespace game {

class RiggingController;

class MotorcyclePassagerEnterSide : public EnterSide {
 protected:
  eng::Routine MoveToPosition(eng::Ref<EntityController> character) override;
  eng::Routine BlendOff(eng::Ref<EntityController> character, float len, bool jumping) override;
  bool SlidesHeight() const override { return true; }
};

// Every rig part to weight 0 over `time` (jumping off a moving motorcycle).
void LetGoOfEverything(RiggingController& rig, float time);

}  // namespace game
