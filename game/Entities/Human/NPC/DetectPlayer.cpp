/*
 * Tracks at most one character at a time, together with one listener on its state machine.
 * Entering records the character and subscribes; leaving, a change of state or the zone's
 * destruction all go through Release, which undoes both.
 */
#include "game/Entities/Human/NPC/DetectPlayer.h"

#include "engine/physics/Collider.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {
namespace {

void SetAll(const std::vector<eng::Ref<eng::GameObject>>& objects, bool active) {
  for (const auto& ref : objects)
    if (eng::GameObject* go = ref.Get()) go->SetActive(active);
}

}  // namespace

EntityController* DetectPlayer::LocalPlayerOf(eng::Collider& other) {
  EntityController* e = other.GetComponentInParent<EntityController>();
  if (!e || !e->IsOwner()) return nullptr;
  if (!e->GetComponent<Player>()) return nullptr;  // NPCs do not count
  return e;
}

void DetectPlayer::OnTriggerEnter(eng::Collider& other) {
  EntityController* e = LocalPlayerOf(other);
  // The recorded character may enter again, for instance with a second collider, without
  // subscribing twice.
  if (!e || entity.Get() == e) return;
  HumanStateMachineBase* sm = e->HumanStateMachine();
  if (!sm || sm->CurrentState() != HumanStates::Default) return;
  // Drops the listener on a previously recorded character before its id is overwritten below.
  Release();
  entity = e;
  eng::Ref<DetectPlayer> self(this);
  stateListener_ = sm->onStateChanged.Add([self](HumanStates) {
    if (DetectPlayer* d = self.Get()) {
      d->Release();
      SetAll(d->deactivate, false);
    }
  });
  SetAll(activate, true);
}

void DetectPlayer::OnTriggerExit(eng::Collider& other) {
  EntityController* e = LocalPlayerOf(other);
  if (!e || !entity) return;  // nobody recorded (already released by a change of state)
  Release();
  SetAll(deactivate, false);
}

void DetectPlayer::Release() {
  if (EntityController* e = entity.Get())
    if (HumanStateMachineBase* sm = e->HumanStateMachine()) sm->onStateChanged.Remove(stateListener_);
  // The reference is cleared last because removing the listener needs the character's state
  // machine.
  stateListener_ = 0;
  entity.Reset();
}

void DetectPlayer::OnDestroy() { Release(); }

}  // namespace game
