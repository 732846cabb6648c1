#include "game/Combat/Weight.h"

#include "engine/core/Math.h"
#include "engine/core/Runtime.h"

namespace game {

void Weight::SetWeight(float value, float delay) {
  if (fade_) owner_->StopRoutine(fade_);
  fade_ = {};
  if (delay <= 0) {
    weight = value;
    return;
  }
  fade_ = owner_->StartRoutine(Fade(weight, value, delay));
  // A component that cannot run routines now (inactive) takes the value at once.
  if (!fade_) weight = value;
}

eng::Routine Weight::Fade(float from, float to, float delay) {
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    progress = eng::Clamp01(progress + owner_->GetRuntime().Time().DeltaTime() / delay);
    weight = from + (to - from) * progress;
  }
}

}  // namespace game
