/*
 * Keeps the flag as the state and pushes it to the object, if any.
 */
#include "game/Misc/ToggleObject.h"

namespace game {

void ToggleObject::Start() { Apply(); }

void ToggleObject::Toggle() {
  active = !active;
  Apply();
}

void ToggleObject::Apply() {
  if (eng::GameObject* o = obj.Get()) o->SetActive(active);
}

}  // namespace game
