#pragma once
// What a human character is doing. These numbers travel as the replicated state key: never
// renumber them.
#include <cstdint>

#include "game/StateMachine/StateManagerBase.h"

namespace game {

enum class HumanStates : std::int32_t {
  Default = 0,
  OnVehicle = 1,
  Ragdolling = 2,
  ChangingSeat = 3,
  EnteringVehicle = 4,
  ExitingVehicle = 5,
  GettingUp = 6,
  CustomizingClothing = 7,
  Dead = 8,
  AmountOfStates = 9,
};

// The character's machine as the rest of the character sees it (HumanStateMachine derives
// from it and fills the nine states).
using HumanStateMachineBase = StateManagerBase<HumanStates>;

}  // namespace game
