#pragma once
// The character's emotes: one replicated integer (NV_SelectedEmote, the emote's id or -1 for
// none, written by the owner and checked by the server against the catalogue) that every peer
// plays: the emote's clip on the emote layer and, for some, a prop in the right hand.
//
// An emote ends when another is chosen (the body blends back for 0.3 s first), when the
// character changes human state, when a weapon is drawn, when the player walks off (for the
// emotes that pose the hips and legs), or, for emotes that end by themselves, when the clip
// has played once. The owner decides every end and writes -1; every peer follows the value.
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

class EntityController;
struct Emote;

class EmoteController : public eng::NetworkBehaviour {
 public:
  EmoteController();

  static constexpr float kBlendSeconds = 0.3f;
  // Walking input longer than this ends a full-body emote.
  static constexpr float kWalkOff = 0.2f;

  int EmoteLayer = 1;  // taken from the catalogue when the character starts
  eng::NetworkVariable<std::int32_t> NV_SelectedEmote{this, -1, eng::NetworkReadPermission::Everyone,
                                                      eng::NetworkWritePermission::Owner};
  eng::Ref<EntityController> e;
  eng::RoutineHandle waitForEmoteToEnd;
  // The blend from one emote to the next, while it runs.
  eng::RoutineHandle emoteToEmote;
  eng::Ref<eng::GameObject> prop;

  // The replicated selected emote, -1 for none.
  virtual int SelectedEmote() const { return NV_SelectedEmote.Value(); }
  // Owner: plays emote `value`, or stops the emote (-1). Refused while a weapon is out, when
  // the character is not simply walking (Default), for an id outside the catalogue, and when
  // it is already the value.
  virtual void SelectEmote(int value);
  // Whether SelectEmote(value) would be taken now.
  bool CanSelect(int value) const;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnEmoteChanged(int last, int curr);
  void OnHumanStateChanged(HumanStates state);
  void DropProp();
  void HoldProp(const Emote& emote);
  void Install(const Emote& emote);
  void Play(const Emote& emote);
  eng::Routine EmoteToEmote(int curr);
  eng::Routine WaitForEmoteToEnd(int emote);
  eng::ListenerId valueListener_ = 0, stateListener_ = 0;
};

}  // namespace game
