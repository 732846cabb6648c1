#pragma once
// A trigger volume around a place (a shop's door): while the local player's own character
// is inside it, that character cannot be hurt (invincible) and `obj` is shown; leaving
// clears both. Every other object passing through is ignored. Needs a trigger collider on
// the same object.
#include <vector>

#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace game {

class EntityController;

class ActivateObject : public eng::Component, public eng::TriggerListener {
 public:
  eng::Ref<eng::GameObject> obj;

  // Whether the local player's character is inside now.
  bool Inside() const { return !inside_.empty(); }

  void OnTriggerEnter(eng::Collider& other) override;
  void OnTriggerExit(eng::Collider& other) override;
  void OnDisable() override;

  // The local player's character that `other` belongs to, or none.
  static EntityController* LocalCharacterOf(eng::Collider& other);

 private:
  void Leave();
  std::vector<eng::Ref<eng::Collider>> inside_;  // the character's colliders in the volume
  eng::Ref<EntityController> character_;
};

}  // namespace game
