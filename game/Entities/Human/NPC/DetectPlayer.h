#pragma once
// A zone that switches objects on while the local player stands in it on foot: a trigger
// volume on the same object. Entering counts only for a player's character (not an NPC) that
// this peer owns and that is in its default state; leaving, or any change of state of the
// recorded character (getting into a vehicle, falling), switches the `deactivate` objects
// off and forgets it. A player who drives in and gets out inside is therefore not detected
// until they walk out and in again.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace game {

class EntityController;

class DetectPlayer : public eng::Component, public eng::TriggerListener {
 public:
  std::vector<eng::Ref<eng::GameObject>> activate;
  std::vector<eng::Ref<eng::GameObject>> deactivate;
  // The local player's character while it is recorded inside.
  eng::Ref<EntityController> entity;

  void OnTriggerEnter(eng::Collider& other) override;
  void OnTriggerExit(eng::Collider& other) override;
  void OnDestroy() override;

 private:
  // The character of a collider when it is a player's character owned here.
  static EntityController* LocalPlayerOf(eng::Collider& other);
  void Release();

  eng::ListenerId stateListener_ = 0;
};

}  // namespace game
