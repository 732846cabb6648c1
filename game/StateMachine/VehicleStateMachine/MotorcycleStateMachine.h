#pragma once
// The motorcycle's machine as a boarding character sees it: its replicated state and the
// call that stands a fallen motorcycle up again. The motorcycle fills in the states and the
// call's handling.
#include <cstdint>

#include "game/StateMachine/StateManagerBase.h"

namespace game {

enum class MotorcycleStates : std::int32_t {
  Still = 0,
  BeingDriven = 1,
  Fallen = 2,
  AmountOfStates = 3,
};

class MotorcycleStateMachine : public StateManagerBase<MotorcycleStates> {
 public:
  // Asks the server to lift the motorcycle (any sender; the motorcycle's owner lifts it).
  virtual void LiftMotorcycleServerRpc() = 0;
};

}  // namespace game
