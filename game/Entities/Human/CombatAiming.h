#pragma once
// What the movement controller and the on-foot screen need from combat besides
// CombatController's mode and selection: the weapon pivot, the replicated aim direction, the
// selected weapon's facing offset and the shot itself. The combat controller implements it
// next to CombatController.
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

namespace game {

class Hitbox;

class CombatAiming {
 public:
  virtual ~CombatAiming() = default;
  // The transform that holds the weapon while aiming.
  virtual eng::Transform* WeaponPivo() const = 0;
  // NV_AimingDirection: read, and written by its owner.
  virtual eng::Vec3 AimingDirection() const = 0;
  virtual void SetAimingDirection(eng::Vec3 direction) = 0;
  // Degrees added to the body's facing while aiming (the selected weapon's YRotationOffset).
  virtual float YRotationOffset() const = 0;
  // One shot at `point`; `hitbox` may be none.
  virtual void Fire(Hitbox* hitbox, eng::Vec3 point) = 0;
};

}  // namespace game
