/*
 * Range-checks a new physics step length before storing it.
 */
#include "engine/core/Clock.h"

#include "engine/core/Log.h"

namespace eng {

void Clock::SetFixedDeltaTime(float seconds) {
  // Negated so that NaN, which fails both comparisons, is refused too.
  if (!(seconds >= 0.0001f && seconds <= 1.0f)) {
    Log::Error("physics step length {} refused (0.0001..1 s)", seconds);
    return;
  }
  fixedDeltaTime_ = seconds;
}

}  // namespace eng
