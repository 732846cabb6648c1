#include "game/Menu/MenuAnimatorToggle.h"

#include "engine/anim/Animator.h"

namespace game {

void MenuAnimatorToggle::OnEnable() {
  // Shown closed: the first state at its end.
  if (auto* animator = GetComponent<eng::Animator>()) animator->Play(state1, -1, 1.0f);
  toggle = false;
}

void MenuAnimatorToggle::Toggle() {
  const bool wasOn = toggle;
  toggle = !toggle;
  if (auto* animator = GetComponent<eng::Animator>()) animator->Play(wasOn ? state1 : state2);
}

}  // namespace game
