/*
 * Plays emotes on a networked character. Starting and stopping only write NV_SelectedEmote, where
 * -1 means none; its change listener then brings prop, clip and layer weights in line, so owner
 * and onlookers share one path. An emote started from none plays at once, while a switch between
 * two fades the first out before the second begins. The owner ends an emote when the character's
 * state changes, when walking interrupts a full-body one, or when a clip marked willEnd has played
 * through.
 */
#include "game/Entities/Human/EmoteSystem/EmoteController.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Combat/CombatController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/EmoteSystem/EmoteHolder.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RiggingController.h"

namespace game {
namespace {
const EmoteHolder* Catalogue() { return EmoteHolder::Instance(); }
}  // namespace

EmoteController::EmoteController() {
  // Accepts -1 or an id the catalogue knows. Without a catalogue only -1 passes.
  NV_SelectedEmote.Validate([](const std::int32_t& v) {
    const EmoteHolder* holder = Catalogue();
    return v == -1 || (holder && holder->GetEmoteByID(v) != nullptr);
  });
}

// Choosing the current value again is refused, so -1 is refused while nothing plays. Stopping with
// -1 goes through the same weapon, combat and state tests as starting. A missing EntityController
// refuses, but a missing state machine counts as the default state.
bool EmoteController::CanSelect(int value) const {
  if (value == SelectedEmote()) return false;
  if (value != -1) {
    const EmoteHolder* holder = Catalogue();
    if (!holder || !holder->GetEmoteByID(value)) return false;
  }
  const EntityController* c = e.Get();
  if (!c) return false;
  if (const CombatController* combat = c->CombatController(); combat && (combat->WeaponSelected() != -1 || combat->CombatMode()))
    return false;
  const HumanStateMachineBase* sm = c->HumanStateMachine();
  return !sm || sm->CurrentState() == HumanStates::Default;
}

void EmoteController::SelectEmote(int value) {
  // Once spawned, only the owner may choose; before that the value can be set by anyone.
  if (!IsOwner() && IsSpawned()) return;
  if (!CanSelect(value)) return;
  NV_SelectedEmote = value;
}

// The listeners report later changes only, so a value that is already set is replayed by hand at
// the end, as a change from -1.
void EmoteController::Start() {
  e = GetComponent<EntityController>();
  if (const EmoteHolder* holder = Catalogue()) EmoteLayer = holder->catalogue.layer;
  valueListener_ = NV_SelectedEmote.OnValueChanged.Add([this](const std::int32_t& last, const std::int32_t& curr) {
    OnEmoteChanged(last, curr);
  });
  EntityController* c = e.Get();
  HumanStateMachineBase* sm = c ? c->HumanStateMachine() : nullptr;
  if (sm) stateListener_ = sm->onStateChanged.Add([this](HumanStates s) { OnHumanStateChanged(s); });
  // Someone who meets the character mid-emote sees it.
  if ((!sm || sm->CurrentState() == HumanStates::Default) && NV_SelectedEmote.Value() != -1)
    OnEmoteChanged(-1, NV_SelectedEmote.Value());
}

// Both listeners capture this, so they must be removed before the object goes away.
void EmoteController::OnDestroy() {
  NV_SelectedEmote.OnValueChanged.Remove(valueListener_);
  if (EntityController* c = e.Get())
    if (HumanStateMachineBase* sm = c->HumanStateMachine()) sm->onStateChanged.Remove(stateListener_);
  valueListener_ = stateListener_ = 0;
  DropProp();
}

void EmoteController::OnHumanStateChanged(HumanStates) {
  // The new state is ignored: entering whichever state ends the emote. Only the owner writes, and
  // the others follow through the replicated value.
  if (IsOwner() && NV_SelectedEmote.Value() != -1) NV_SelectedEmote = -1;
}

void EmoteController::Update() {
  if (!IsOwner() || NV_SelectedEmote.Value() == -1) return;
  const Emote* emote = Catalogue() ? Catalogue()->GetEmoteByID(NV_SelectedEmote.Value()) : nullptr;
  EntityController* c = e.Get();
  if (!emote || !emote->fullBody || !c) return;
  const Human* h = c->human.Get();
  // Emotes that leave hips and legs free keep playing while the character walks.
  if (h && h->input && h->input->walkDirection.Magnitude() > kWalkOff) NV_SelectedEmote = -1;
}

// ---- Playing -----------------------------------------------------------------------------------

void EmoteController::DropProp() {
  // With no prop in hand this does nothing, so callers need not check first.
  if (eng::GameObject* p = prop.Get()) GetRuntime().Destroy(p);
  prop.Reset();
}

void EmoteController::HoldProp(const Emote& emote) {
  if (!emote.propToHold) return;
  EntityController* c = e.Get();
  RiggingController* rig = c ? c->RiggingController() : nullptr;
  eng::Transform* hand = rig ? rig->RightHand.Get() : nullptr;
  if (!hand) return;
  eng::GameObject* go = GetRuntime().Instantiate(emote.propToHold->propVisual, hand->Position(), hand->Rotation());
  if (!go) return;
  go->GetTransform().SetParent(hand, true);
  // Replaces the pose kept by SetParent with the emote's own offset, measured from the hand.
  go->GetTransform().SetLocalPositionAndRotation(emote.propLocalPosition, eng::Quat::Euler(emote.propLocalRotation));
  prop = go;
}

// Puts the emote's clip in place of the base clip that the emote state plays. If an override
// controller is already there, only its clip is swapped; otherwise the animator's current
// controller is wrapped once.
void EmoteController::Install(const Emote& emote) {
  EntityController* c = e.Get();
  AnimatorController* layers = c ? GetComponent<AnimatorController>() : nullptr;
  if (!layers) return;
  if (layers->animatorOverrideController) {
    layers->SetClips({{std::string(kEmoteBaseClip), emote.emoteAnim}});
    return;
  }
  eng::Animator* animator = layers->animator.Get();
  if (!animator || !animator->GetRuntimeAnimatorController()) return;
  auto over = std::make_shared<eng::AnimatorOverrideController>(animator->GetRuntimeAnimatorController());
  over->SetOverride(kEmoteBaseClip, emote.emoteAnim);
  layers->SetRuntimeAnimatorController(over);
}

void EmoteController::Play(const Emote& emote) {
  Install(emote);
  if (AnimatorController* layers = GetComponent<AnimatorController>())
    if (eng::Animator* animator = layers->animator.Get(); animator && EmoteLayer < animator->LayerCount())
      animator->Play(kEmoteState, EmoteLayer, 0);
  if (IsOwner() && emote.willEnd) waitForEmoteToEnd = StartRoutine(WaitForEmoteToEnd(emote.id));
}

void EmoteController::OnEmoteChanged(int last, int curr) {
  // The old prop and both routines go first, whatever follows. Otherwise a pending switch or end
  // timer from the previous emote could act on the new one.
  DropProp();
  if (waitForEmoteToEnd) StopRoutine(waitForEmoteToEnd);
  if (emoteToEmote) StopRoutine(emoteToEmote);
  waitForEmoteToEnd = emoteToEmote = {};
  AnimatorController* layers = GetComponent<AnimatorController>();
  const Emote* emote = curr == -1 || !Catalogue() ? nullptr : Catalogue()->GetEmoteByID(curr);
  if (!emote) {
    if (layers) {
      // A state that reset the animator meanwhile (a fall) leaves the layers' weights as
      // they were: the emote layer still fades out.
      if (layers->currentLayer != EmoteLayer && layers->GetLayerWeight(EmoteLayer) > 0) layers->currentLayer = EmoteLayer;
      layers->SetLayer(0, kBlendSeconds);
    }
    return;
  }
  HoldProp(*emote);
  if (last == -1) {
    Play(*emote);
    if (layers) layers->SetLayer(EmoteLayer, kBlendSeconds);
    return;
  }
  // Going from emote 2 to 5, the prop of 5 is already in the hand, while its clip starts only
  // after kBlendSeconds of fading out.
  emoteToEmote = StartRoutine(EmoteToEmote(curr));
}

eng::Routine EmoteController::EmoteToEmote(int curr) {
  if (AnimatorController* layers = GetComponent<AnimatorController>()) layers->SetLayer(0, kBlendSeconds);
  co_await eng::WaitForSeconds(kBlendSeconds);
  const Emote* emote = Catalogue() ? Catalogue()->GetEmoteByID(curr) : nullptr;
  // The selection may have changed during the wait, so it is compared again before playing.
  if (!emote || NV_SelectedEmote.Value() != curr) co_return;
  Play(*emote);
  if (AnimatorController* layers = GetComponent<AnimatorController>()) layers->SetLayer(EmoteLayer, kBlendSeconds);
  emoteToEmote = {};
}

eng::Routine EmoteController::WaitForEmoteToEnd(int emote) {
  // Two steps give the animator time to enter the state started by Play, so the first reading is
  // not taken from what ran before.
  co_await eng::NextPhysicsStep();
  co_await eng::NextPhysicsStep();
  while (true) {
    if (NV_SelectedEmote.Value() != emote) co_return;
    AnimatorController* layers = GetComponent<AnimatorController>();
    eng::Animator* animator = layers ? layers->animator.Get() : nullptr;
    // Normalized time counts passes through the clip: 0.5 is halfway, 1 is one full play.
    if (animator && animator->GetCurrentAnimatorStateInfo(EmoteLayer).normalizedTime >= 1) {
      // Cleared before the selection changes, because OnEmoteChanged stops the routine stored here
      // and this routine would be stopping itself.
      waitForEmoteToEnd = {};
      SelectEmote(-1);
      co_return;
    }
    co_await eng::NextPhysicsStep();
  }
}

}  // namespace game
