/*
 * Enters each NPC in the runtime's registry on start, removes it on destruction, and takes
 * ownership from the entity controller.
 */
#include "game/Entities/Human/NPC/NPC.h"

#include <algorithm>

#include "game/Entities/EntityController.h"
#include "game/Entities/Human/NPC/AI/NPCObjective.h"

namespace game {

NPC::NPC() = default;
// Defined here because deleting currentObjective needs the complete NPCObjective type.
NPC::~NPC() = default;

bool NPC::IsOwner() const {
  const game::EntityController* e = EntityController();
  return e && e->IsOwner();
}

void NPC::Start() {
  Human::Start();
  allNpcs().emplace_back(this);
}

void NPC::OnDestroy() {
  // Dead references are swept out along with this one.
  std::erase_if(allNpcs(), [this](const eng::Ref<NPC>& r) { return !r || r.Get() == this; });
}

}  // namespace game
