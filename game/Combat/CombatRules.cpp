/*
 * Judges one damage call on the server through a chain of checks, where the first that fails
 * returns its reason as text and an empty result means accepted. The shooter, its state and its
 * weapon are looked up from the sender's player object, so the amount is the only figure taken
 * from the call. The fire-rate check comes last because it counts the shot, and a call refused for
 * another reason must not use up the shooter's allowance.
 */
#include "game/Combat/CombatRules.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Hitbox.h"
#include "game/Combat/SafeZone.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/EntityController.h"
#include "game/Misc/CameraBrain.h"

namespace game {

std::string_view RefuseDamage(EntityController& victim, eng::ClientId sender, float amount) {
  // NaN compares false with everything, so without the isfinite test it would pass both this check
  // and the upper limit further down.
  if (!std::isfinite(amount) || amount < 0) return "not a finite amount of at least 0";
  eng::NetworkManager* net = victim.GetNetworkManager();
  eng::NetworkObject* shooterObject = net ? net->GetPlayerObject(sender) : nullptr;
  EntityController* shooter = shooterObject ? shooterObject->GetComponent<EntityController>() : nullptr;
  CombatController* combat = shooter ? shooter->CombatController() : nullptr;
  if (!shooter || !combat) return "the sender has no armed character";
  if (shooter == &victim) return "a character cannot shoot itself";

  const HumanStateMachineBase* sm = shooter->HumanStateMachine();
  // A shooter without a state machine counts as on foot.
  const HumanStates state = sm ? sm->CurrentState() : HumanStates::Default;
  if (state == HumanStates::Dead || shooter->Health() <= 0) return "the shooter is dead";
  if (state != HumanStates::Default) return "the shooter is not on foot";
  if (shooter->PassiveMode.Value()) return "the shooter is in passive mode";
  // The margin shrinks each zone: with a radius of 5 and a margin of 2, only shooters within 3 m
  // of the centre are refused.
  if (SafeZone::Contains(shooter->GetTransform().Position(), kSafeZoneShooterMargin))
    return "the shooter stands in a safe zone";

  const WeaponCatalogue* catalogue = WeaponCatalogue::Of(victim.GetRuntime());
  const Weapon* weapon = catalogue ? catalogue->GetWeaponById(combat->WeaponSelected()) : nullptr;
  if (!weapon) return "the shooter holds no weapon";
  // Starts at -1 so that a victim without hitboxes differs from one whose multipliers are 0. With
  // a damage of 20 and multipliers of 1 and 2.5, the limit is just over 50.
  float multiplier = -1;
  for (const Hitbox* h : victim.GetGameObject().GetComponentsInChildren<Hitbox>(true))
    multiplier = std::max(multiplier, h->damageMultiplier);
  if (multiplier < 0) return "the victim has no hitbox";
  const float reach = CameraBrain::kAimMaxDistance + kShotReachMargin;
  if ((victim.GetTransform().Position() - shooter->GetTransform().Position()).SqrMagnitude() > reach * reach)
    return "the victim is out of the shot's reach";
  // A little above the product, for the rounding of the shooter's own multiplication.
  if (amount > weapon->damage * multiplier * 1.0001f + 1e-4f) return "more than the shooter's weapon does";
  if (!combat->TakeServerShot(victim.GetRuntime().Time().RealTime(), weapon->fireRate))
    return "faster than the shooter's weapon fires";
  return {};
}

}  // namespace game
