/*
 * Moves the tail's points by their last displacement and gravity, then puts linked points back at
 * their set distance.
 */
#include "game/Enviroment/Kite/VerletRope.h"

namespace game {

void TailPoint::Step(float dt) {
  if (isStatic) return;
  const eng::Vec3 velocity = (position - lastPosition) * 0.6f;
  lastPosition = position;
  position = position + velocity;
  // Added after lastPosition is stored, so this fall becomes part of the next step's velocity.
  position = position + eng::Vec3(0, -1, 0) * (9.8f * 0.1f * dt);
}

void VerletStick::UpdateStick() {
  const eng::Vec3 d = B->position - A->position;
  const float dist = d.Magnitude();
  // Coinciding ends have no direction to divide out.
  if (dist < 0.00001f) return;
  const eng::Vec3 dir = d / dist;
  const float e = dist - length;
  A->position = A->position + dir * (e / 2);
  B->position = B->position - dir * (e / 2);
}

void Stick::UpdateStick() {
  const eng::Vec3 d = B->position - A->position;
  const float dist = d.Magnitude();
  const eng::Vec3 dir = dist < 0.00001f ? eng::Vec3::Zero() : d / dist;
  B->position = A->position + dir * length;
}

}  // namespace game
