#pragma once
// A rear spoiler that rises at speed: above 20 m/s (the replicated forward speed, so every
// peer sees it) it slides to finalPosition over one second, below 20 m/s back to where it was
// modelled. Exactly 20 m/s leaves it where it is.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace game {

class Vehicle;

inline constexpr float kSpoilerSpeed = 20.0f;  // m/s

class RaiseSpoilerWithVelocity : public eng::Component {
 public:
  eng::Vec3 basePosition, finalPosition;
  eng::Ref<Vehicle> vehicle;
  bool last = false;  // up

  void Start() override;
  void FixedUpdate() override;

 private:
  eng::Routine MoveTo(eng::Vec3 target);
  eng::RoutineHandle move_;
};

}  // namespace game
