/*
 * A physics-step check watches the vehicle's speed and a per-frame routine does the sliding.
 * `last` remembers which way the spoiler was last sent, so a slide starts once per crossing of the
 * threshold, and the running one is stopped first so that two never move the spoiler at once.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Panel/RaiseSpoilerWithVelocity.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

void RaiseSpoilerWithVelocity::Start() {
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>();
  basePosition = GetTransform().LocalPosition();
}

void RaiseSpoilerWithVelocity::FixedUpdate() {
  const Vehicle* v = vehicle.Get();
  if (!v) return;
  const float speed = v->info.Value().velocity;
  if (speed > kSpoilerSpeed && !last) {
    StopRoutine(move_);
    move_ = StartRoutine(MoveTo(finalPosition));
    last = true;
  } else if (speed < kSpoilerSpeed && last) {
    StopRoutine(move_);
    move_ = StartRoutine(MoveTo(basePosition));
    last = false;
  }
}

eng::Routine RaiseSpoilerWithVelocity::MoveTo(eng::Vec3 target) {
  // Starts from the current place, so a slide reversed halfway turns back without a jump, though
  // it still takes the full second.
  const eng::Vec3 from = GetTransform().LocalPosition();
  float t = 0;
  while (t < 1) {
    co_await eng::EndOfFrame();
    t = std::min(1.0f, t + GetRuntime().Time().DeltaTime());
    GetTransform().SetLocalPosition(eng::Vec3::Lerp(from, target, t));
  }
}

}  // namespace game
