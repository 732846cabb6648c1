/*
 * Rebuilds the object's local rotation from its z angle each frame, which sets x and y to zero.
 */
#include "game/Misc/RotateFixedAmount.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace game {

void RotateFixedAmount::Update() {
  eng::Transform& t = GetTransform();
  // At -180 degrees per second a frame of 0.02 s adds -3.6 degrees; fmod keeps the angle within
  // one turn.
  const float z = std::fmod(t.LocalRotation().EulerAngles().z + speed * GetRuntime().Time().DeltaTime(), 360.0f);
  t.SetLocalRotation(eng::Quat::Euler(0, 0, z));
}

}  // namespace game
