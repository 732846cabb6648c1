#pragma once
// What a human character is doing: walking, boarding, seated, leaving a seat, ragdolling and
// getting up, in the clothing shop, dead. The nine states switch the character's components
// (movement, animator, ragdoll, rig, camera, clothing) on and off. Every character carries
// one beside its EntityController, which each state keeps as its context.
//
// Only the owner evaluates the exit conditions; entry and exit run on every peer, and each
// action that belongs to one peer (the owner, the server, the local player) tests for it.
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

class HumanStateMachine : public HumanStateMachineBase {
 public:
  // The state object registered under `key` (none before the states exist).
  template <typename S>
  S* StateAs(HumanStates key) const {
    const auto i = static_cast<std::size_t>(key);
    return i < States.size() ? dynamic_cast<S*>(States[i].get()) : nullptr;
  }

 protected:
  void InitializeStates() override;
};

}  // namespace game
