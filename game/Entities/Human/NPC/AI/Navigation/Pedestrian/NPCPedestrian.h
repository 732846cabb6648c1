#pragma once
// A pedestrian NPC: it stands where it is (its AI step does nothing). An earlier character of
// the local player becomes one when a newer character takes over.
#include "game/Entities/Human/NPC/NPC.h"

namespace game {

class NPCPedestrian : public NPC {
 public:
  bool debugMode = false;
  void UpdateAi() override {}
};

}  // namespace game
