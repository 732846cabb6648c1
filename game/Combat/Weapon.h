#pragma once
// One weapon of the catalogue. Ids are list positions: a weapon's `id` is its place in the
// catalogue, and that number travels on the wire (the selected weapon) and in stored
// settings (owned weapons).
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "game/Combat/AmmoType.h"

namespace eng {
class AnimatorOverrideController;
}

namespace game {

struct Weapon {
  int id = 0;
  // The weapon's own name (the shop shows it) and the template of its visible model, which
  // carries a WeaponReferences.
  std::string name;
  std::string visual;
  AmmoType ammoType = AmmoType::Pistol;
  int ClipSize = 16;           // bullets per clip
  float damage = 1;            // one hit, in hundredths of a full health bar
  float fireRate = 1;          // seconds between two shots
  // Local position of the weapon pivot while this weapon is selected, and of the weapon in
  // the right hand while it is carried.
  eng::Vec3 position;
  eng::Vec3 positionOnHand;
  float YRotationOffsetAim = 15;  // kept with the weapon; nothing reads it
  float YRotationOffset = 15;     // degrees added to the body's facing while aiming
  // Degrees a shot may stray from where the crosshair points (0: never).
  float spread = 0;
  // The weapon's animation set, installed while it is selected on foot (none: the
  // character's own clips).
  std::shared_ptr<const eng::AnimatorOverrideController> animations;
  std::string img;  // icon sprite (weapon wheel, weapon button, shop)
};

}  // namespace game
