/*
 * Turns a door about its hinge, in one jump or as a timed swing. OpenDoor and CloseDoor stop the
 * swing in progress before starting theirs, so two never write the angle at once.
 */
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/net/Validation.h"

namespace game {

Door::Door() { isOpen.Validate(eng::net::AnyValue<bool>()); }

void Door::SetOpenProgress(float value) {
  openProgress_ = std::isfinite(value) ? eng::Clamp01(value) : 0.0f;
  const float angle = openProgress_ * kOpenAngle * (inverse ? -1.0f : 1.0f);
  GetTransform().SetLocalRotation(eng::Quat::AngleAxis(angle, eng::Vec3::Up()));
}

void Door::Start() {
  // The listener below reports changes only, so the value already held is applied here.
  SetOpenProgress(isOpen.Value() ? 1.0f : 0.0f);
  openListener_ = isOpen.OnValueChanged.Add([this](const bool&, const bool& now) { SetOpenProgress(now ? 1.0f : 0.0f); });
}

void Door::OnDestroy() {
  isOpen.OnValueChanged.Remove(openListener_);
  openListener_ = 0;
}

void Door::OpenDoor(float delay) {
  StopRoutine(swing_);
  swing_ = StartRoutine(Swing(true, delay));
}

void Door::CloseDoor(float delay) {
  StopRoutine(swing_);
  swing_ = StartRoutine(Swing(false, delay));
}

eng::Routine Door::Swing(bool open, float delay) {
  // A swing of no length (or not a number) snaps; otherwise one physics step at a time.
  if (std::isfinite(delay) && delay > 0) {
    const float step = GetRuntime().Time().FixedDeltaTime();
    // Closing counts down from delay, so progress / delay runs from 1 towards 0.
    float progress = open ? 0.0f : delay;
    while (open ? progress <= delay : progress >= 0) {
      progress += open ? step : -step;
      SetOpenProgress(progress / delay);
      co_await eng::NextPhysicsStep();
    }
  }
  // Fixed steps rarely land exactly on the end, so the end pose is set outright.
  SetOpenProgress(open ? 1.0f : 0.0f);
  if (IsSpawned() && IsOwner()) isOpen = open;
}

}  // namespace game
