/*
 * Works out the held state afresh on each call, so nothing is stored that a disable or a lost
 * release would have to reset.
 */
#include "game/Canvas/Buttons/HoldButton.h"

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"

namespace game {

float HoldButton::pressed() const {
  if (!IsActiveAndEnabled()) return 0;
  if (const auto* s = GetComponent<eng::Selectable>(); s && s->IsPressed()) return 1;
  const eng::Input& input = eng::Input::Of(GetRuntime());
  for (eng::Key k : keys)
    if (input.GetKey(k)) return 1;
  return 0;
}

}  // namespace game
