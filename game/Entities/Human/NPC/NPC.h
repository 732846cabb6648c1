#pragma once
// The base of computer-driven characters. The NPC system (the AI tick that steps one NPC at
// a time, objectives) builds on it.
#include "game/Entities/Human/Human.h"

namespace game {

class NPC : public Human {
 public:
  // One step of this NPC's behaviour.
  virtual void UpdateAi() = 0;
};

}  // namespace game
