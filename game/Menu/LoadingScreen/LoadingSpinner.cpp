/*
 * Turns its element a little each frame by unscaled time, so it keeps moving while game time is
 * paused.
 */
#include "game/Menu/LoadingScreen/LoadingSpinner.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/ui/RectTransform.h"

namespace game {

void LoadingSpinner::Update() {
  eng::RectTransform& r = eng::RectOf(GetGameObject());
  const float turned = r.RotationZ() + DegreesPerSecond * GetRuntime().Time().UnscaledDeltaTime();
  // fmod keeps the sign: -350 - 20 = -370 becomes -10, so the angle stays small however long it
  // spins.
  r.SetRotationZ(std::fmod(turned, 360.0f));
}

}  // namespace game
