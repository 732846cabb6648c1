/*
 * Keeps a list of the local character's colliders inside the volume and acts when that list fills
 * from empty or runs empty again. The first collider in sets invincible and shows obj. Leave
 * undoes both, on the last exit or when the component is disabled.
 */
#include "game/Misc/ActivateObject.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

EntityController* ActivateObject::LocalCharacterOf(eng::Collider& other) {
  Player* owner = Player::Owner();
  EntityController* mine = owner ? owner->EntityController() : nullptr;
  if (!mine) return nullptr;
  auto* e = other.GetGameObject().GetComponentInParent<EntityController>(true);
  return e == mine ? e : nullptr;
}

void ActivateObject::OnTriggerEnter(eng::Collider& other) {
  EntityController* e = LocalCharacterOf(other);
  if (!e) return;
  if (character_.Get() != e) {
    // A new local character (the old one was replaced): start over with it.
    inside_.clear();
    character_ = e;
  }
  // Colliders destroyed while inside leave empty references, which would make the list look
  // occupied and keep the next entry from counting as the first.
  std::erase_if(inside_, [](const eng::Ref<eng::Collider>& c) { return !c; });
  const bool first = inside_.empty();
  if (std::find(inside_.begin(), inside_.end(), &other) == inside_.end()) inside_.emplace_back(&other);
  if (!first) return;
  e->invincible = true;
  if (eng::GameObject* o = obj.Get()) o->SetActive(true);
}

void ActivateObject::OnTriggerExit(eng::Collider& other) {
  // A collider that was never listed matches nothing, so no owner check is needed. With two
  // colliders inside, only the second exit reaches Leave.
  std::erase_if(inside_, [&](const eng::Ref<eng::Collider>& c) { return !c || c.Get() == &other; });
  if (inside_.empty() && character_) Leave();
}

void ActivateObject::OnDisable() {
  inside_.clear();
  if (character_) Leave();
}

void ActivateObject::Leave() {
  if (EntityController* e = character_.Get()) e->invincible = false;
  character_.Reset();
  if (eng::GameObject* o = obj.Get()) o->SetActive(false);
}

}  // namespace game
