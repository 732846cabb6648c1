/*
 * Enrols each probe with its runtime's render world on waking and numbers its picture requests,
 * completing them at once when no front end is attached.
 */
#include "engine/render/ReflectionProbe.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Runtime.h"
#include "engine/render/RenderWorld.h"

namespace eng {

void ReflectionProbe::Awake() {
  RenderWorld::Of(GetRuntime()).Probes().Add(*this);
  if (refresh_ == ReflectionProbeRefreshMode::OnAwake) RenderProbe();
}

void ReflectionProbe::SetResolution(int r) {
  r = std::clamp(r, 16, 2048);
  int best = 16;  // the nearest power of two (the larger one on a tie)
  for (int p = 16; p <= 2048; p *= 2)
    if (std::abs(p - r) <= std::abs(best - r)) best = p;
  resolution_ = best;
}

int ReflectionProbe::RenderProbe() {
  ++requested_;
  if (!RenderWorld::Of(GetRuntime()).HasFrontEnd()) completed_ = requested_;
  return requested_;
}

}  // namespace eng
