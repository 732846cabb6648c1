/*
 * Hides its object once `seconds` of real time have passed since the first Update after it was
 * enabled.
 */
#include "game/Canvas/HitIndicator.h"

#include "engine/core/Runtime.h"

namespace game {

void HitIndicator::Update() {
  const double now = GetRuntime().Time().RealTime();
  if (shownAt_ < 0) shownAt_ = now;
  if (now - shownAt_ >= seconds) GetGameObject().SetActive(false);
}

}  // namespace game
