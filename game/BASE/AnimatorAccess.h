#pragma once
// Index-based access to a character's engine Animator for the animator sync, which keeps the
// sync's file free of the animator's headers (implemented beside the animator).
#include <cstdint>

namespace eng {
class Component;
class GameObject;
}  // namespace eng

namespace game::animator_access {

enum class ParameterKind : std::uint8_t { Float, Int, Bool, Trigger, None };

struct LayerState {
  std::int32_t stateHash = 0;
  float normalizedTime = 0;
  float weight = 1;
};

// The Animator on `object` or below it, or null.
eng::Component* FindAnimator(const eng::GameObject& object);

int ParameterCount(const eng::Component& animator);
ParameterKind KindOf(const eng::Component& animator, int index);
float GetFloat(const eng::Component& animator, int index);
int GetInt(const eng::Component& animator, int index);
bool GetBool(const eng::Component& animator, int index);
void SetFloat(eng::Component& animator, int index, float value);
void SetInt(eng::Component& animator, int index, int value);
void SetBool(eng::Component& animator, int index, bool value);
void SetTrigger(eng::Component& animator, int index);

int LayerCount(const eng::Component& animator);
LayerState GetLayerState(const eng::Component& animator, int layer);
void PlayState(eng::Component& animator, int layer, std::int32_t stateHash, float normalizedTime);
bool HasState(const eng::Component& animator, int layer, std::int32_t stateHash);
void SetLayerWeight(eng::Component& animator, int layer, float weight);

}  // namespace game::animator_access
