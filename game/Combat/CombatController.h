#pragma once
// The character's combat as the character controller and boarding see it. The combat
// controller (weapons, aiming, shots) implements it.
#include "engine/net/NetworkBehaviour.h"

namespace game {

class CombatController : public eng::NetworkBehaviour {
 public:
  // The replicated combat mode: the weapon is raised and aimed.
  virtual bool CombatMode() const = 0;
  // The replicated selected weapon id; -1 means bare hands.
  virtual int WeaponSelected() const = 0;
  // Toggles combat mode.
  virtual void Aim() = 0;
  // Selects weapon `value`, or puts the weapon away (-1).
  virtual void ChangeWeapon(int value) = 0;
};

}  // namespace game
