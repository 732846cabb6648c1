/*
 * Lets callers drive an Animator while holding only a plain Component reference. FindAnimator
 * hands out the component, and the other functions cast it back and forward the call, parameters
 * going to the animator's Player and layers and states to the Animator itself. Nothing is kept
 * here between calls; the small enum and struct of the header carry the results, so engine types
 * stay out of the interface.
 */
#include "game/BASE/AnimatorAccess.h"

#include "engine/anim/Animator.h"

namespace game::animator_access {
namespace {

// The cast is unchecked: the component must really be an Animator, such as one FindAnimator
// returned. Any other component is undefined behaviour.
eng::Animator& A(eng::Component& c) { return static_cast<eng::Animator&>(c); }
const eng::Animator& A(const eng::Component& c) { return static_cast<const eng::Animator&>(c); }

}  // namespace

eng::Component* FindAnimator(const eng::GameObject& object) { return object.GetComponentInChildren<eng::Animator>(true); }

int ParameterCount(const eng::Component& animator) { return A(animator).Player().ParameterCount(); }

ParameterKind KindOf(const eng::Component& animator, int index) {
  const eng::AnimatorParameter* p = A(animator).Player().Parameter(index);
  // An index the player has no parameter for reads as None, so a caller can test the kind before
  // using a getter or setter.
  if (!p) return ParameterKind::None;
  switch (p->type) {
    case eng::AnimatorParameterType::Float: return ParameterKind::Float;
    case eng::AnimatorParameterType::Int: return ParameterKind::Int;
    case eng::AnimatorParameterType::Bool: return ParameterKind::Bool;
    case eng::AnimatorParameterType::Trigger: return ParameterKind::Trigger;
  }
  return ParameterKind::None;
}

float GetFloat(const eng::Component& animator, int index) { return A(animator).Player().GetFloat(index); }
int GetInt(const eng::Component& animator, int index) { return A(animator).Player().GetInteger(index); }
bool GetBool(const eng::Component& animator, int index) { return A(animator).Player().GetBool(index); }
void SetFloat(eng::Component& animator, int index, float value) { A(animator).Player().SetFloat(index, value); }
void SetInt(eng::Component& animator, int index, int value) { A(animator).Player().SetInteger(index, value); }
void SetBool(eng::Component& animator, int index, bool value) { A(animator).Player().SetBool(index, value); }
void SetTrigger(eng::Component& animator, int index) { A(animator).Player().SetTrigger(index); }

int LayerCount(const eng::Component& animator) { return A(animator).LayerCount(); }

LayerState GetLayerState(const eng::Component& animator, int layer) {
  const eng::Animator& a = A(animator);
  const eng::AnimatorStateInfo info = a.GetCurrentAnimatorStateInfo(layer);
  LayerState s;
  // Without a valid state the hash and time are both 0, while the weight is still read from the
  // layer.
  s.stateHash = info.valid ? info.nameHash : 0;
  s.normalizedTime = info.valid ? info.normalizedTime : 0;
  s.weight = a.GetLayerWeight(layer);
  return s;
}

void PlayState(eng::Component& animator, int layer, std::int32_t stateHash, float normalizedTime) {
  eng::Animator& a = A(animator);
  // A state this animator lacks is ignored and the current one keeps playing. Play takes the hash
  // before the layer, the reverse of this function's order.
  if (a.HasState(layer, stateHash)) a.Play(stateHash, layer, normalizedTime);
}

bool HasState(const eng::Component& animator, int layer, std::int32_t stateHash) {
  const auto& a = static_cast<const eng::Animator&>(animator);
  // The range test runs first, so a negative or too large layer answers false without reaching the
  // animator.
  return layer >= 0 && layer < a.LayerCount() && a.HasState(layer, stateHash);
}

void SetLayerWeight(eng::Component& animator, int layer, float weight) { A(animator).SetLayerWeight(layer, weight); }

}  // namespace game::animator_access
