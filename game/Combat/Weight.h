#pragma once
// An aim weight: a number that fades linearly to a target over a time, one step at the end
// of every frame. Its fade runs as a routine of the component that owns the weight (stopping
// that component's routines stops the fade where it is).
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace game {

class Weight {
 public:
  explicit Weight(eng::Component& owner) : owner_(&owner) {}
  Weight(const Weight&) = delete;
  Weight& operator=(const Weight&) = delete;

  float weight = 0;

  // Stops the running fade; with delay <= 0 the weight is `value` at once, else it fades
  // from where it is to `value` over `delay` seconds of game time.
  void SetWeight(float value, float delay);
  bool Fading() const { return static_cast<bool>(fade_); }

 private:
  eng::Routine Fade(float from, float to, float delay);

  eng::Component* owner_;
  eng::RoutineHandle fade_;
};

}  // namespace game
