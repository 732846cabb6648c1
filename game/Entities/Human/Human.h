#pragma once
// The non-networked base of whatever steers a character (a player, an NPC): it holds the
// character's movement input. Created with a fresh, zeroed input; the movement controller
// reads `input` every step, so replacing the object steers the character from elsewhere.
#include <memory>

#include "engine/core/Object.h"
#include "game/Entities/Human/MovementInput.h"

namespace eng {
class Animator;
}

namespace game {

class EntityController;
class MovementController;
class RiggingController;
class RagdollController;
template <typename TKey>
class StateManagerBase;
enum class HumanStates : std::int32_t;

class Human : public eng::Component {
 public:
  std::shared_ptr<MovementInput> input = std::make_shared<MovementInput>();

  // The character's controller (found when the component is created).
  game::EntityController* EntityController() const { return entityController_.Get(); }
  game::MovementController* MovementController() const;
  eng::Animator* Animator() const;
  game::RiggingController* RiggingController() const;
  game::RagdollController* RagdollController() const;
  StateManagerBase<HumanStates>* HumanStateMachine() const;

  void Awake() override;
  // Makes the animator apply root motion; Player and NPC extend it.
  void Start() override;
  virtual void OnGainedOwnership() {}
  virtual void OnLostOwnership() {}

 private:
  eng::Ref<game::EntityController> entityController_;
};

}  // namespace game
