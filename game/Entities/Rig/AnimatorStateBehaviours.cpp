#include "game/Entities/Rig/AnimatorStateBehaviours.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorHooks.h"
#include "engine/core/Runtime.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

void SetAnimatorLayerTo1::Start() {
  auto* animator = GetComponent<eng::Animator>();
  if (!animator) animator = GetComponentInChildren<eng::Animator>(true);
  if (animator && layer >= 0 && layer < animator->LayerCount()) animator->SetLayerWeight(layer, 1);
}

namespace {

// Holds the state's last frame: its time is forced to the end on entry and on every update.
class KeepOnEndAnimation final : public eng::StateMachineBehaviour {
 public:
  void OnStateEnter(eng::Animator& animator, const eng::AnimatorStateInfo& state, int layer) override {
    Hold(animator, state, layer);
  }
  void OnStateUpdate(eng::Animator& animator, const eng::AnimatorStateInfo& state, int layer) override {
    Hold(animator, state, layer);
  }

 private:
  static void Hold(eng::Animator& animator, const eng::AnimatorStateInfo& state, int layer) {
    if (state.normalizedTime != 1.0f) animator.Play(state.nameHash, layer, 1.0f);
  }
};

// A character already seated does not replay the motion of taking the seat: on entry, while
// the character's state is OnVehicle, the state jumps to its end.
class PlayMotionTime final : public eng::StateMachineBehaviour {
 public:
  void OnStateEnter(eng::Animator& animator, const eng::AnimatorStateInfo& state, int layer) override {
    auto* machine = animator.GetGameObject().GetComponentInParent<HumanStateMachineBase>(true);
    if (machine && machine->CurrentState() == HumanStates::OnVehicle) animator.Play(state.nameHash, layer, 1.0f);
  }
};

}  // namespace

void RegisterCharacterStateBehaviours(eng::Runtime& rt) {
  auto& registry = rt.Static<eng::StateBehaviourRegistry>();
  registry.Register<KeepOnEndAnimation>(kKeepOnEndAnimation);
  registry.Register<PlayMotionTime>(kPlayMotionTime);
}

}  // namespace game
