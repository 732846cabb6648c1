/*
 * Links a character's steering component to its entity controller and forwards requests for the
 * other controllers to it. Awake makes the link in both directions, and the getters return null
 * while there is no entity controller, so callers must check the result.
 */
#include "game/Entities/Human/Human.h"

#include "game/Entities/EntityController.h"

namespace game {

void Human::Awake() {
  if (game::EntityController* e = GetComponent<game::EntityController>()) {
    entityController_ = e;
    // The movement controller finds its input through this back reference; without it Input
    // returns null and steering stops.
    e->human = this;
  }
}

void Human::Start() {
  if (game::EntityController* e = EntityController()) e->ApplyRootMotion();
}

game::MovementController* Human::MovementController() const {
  return EntityController() ? EntityController()->MovementController() : nullptr;
}
eng::Animator* Human::Animator() const { return EntityController() ? EntityController()->Animator() : nullptr; }
game::RiggingController* Human::RiggingController() const {
  return EntityController() ? EntityController()->RiggingController() : nullptr;
}
game::RagdollController* Human::RagdollController() const {
  return EntityController() ? EntityController()->RagdollController() : nullptr;
}
StateManagerBase<HumanStates>* Human::HumanStateMachine() const {
  return EntityController() ? EntityController()->HumanStateMachine() : nullptr;
}

}  // namespace game
