#pragma once
// What the server accepts of the damage a shooter's client sends for its victim. By design
// the shooter's own client decides a hit and sends the amount (ApplyDamageServerRpc on the
// victim's EntityController, any sender); the server refuses what a fair client could not
// have sent:
//   - an amount that is negative or not finite;
//   - a sender without a character, a shooter hitting its own character, or a victim without
//     hitboxes;
//   - a shooter that is dead, not on foot (seated, boarding, leaving, ragdolling, in the
//     clothing shop), in passive mode, or standing inside a safe zone (by the server's view
//     of its position, with a margin for the position's delay);
//   - a shooter holding no weapon, or an amount above its selected weapon's damage times the
//     largest multiplier of the victim's hitboxes;
//   - a victim farther from the shooter than the camera's shot reaches (with a margin for
//     the camera behind the character and the positions' delay);
//   - shots faster than the selected weapon's fire rate (a few shots may arrive bunched by
//     the network; past that, one per fireRate seconds).
// The protection flags that live only on the shooter's own device (invincible while a shop
// or an advert is open) are not known to the server; the victim's own protections are the
// victim's owner's to apply.
#include <string_view>

#include "engine/net/Transport.h"

namespace game {

class EntityController;

// Metres a shooter must be inside a safe zone's edge before the server refuses its shots
// (the shooter's position reaches the server a little late).
inline constexpr float kSafeZoneShooterMargin = 2.0f;
// Metres beyond the camera's shot reach that a victim may stand from the shooter (the
// camera behind the character, the positions' delay).
inline constexpr float kShotReachMargin = 25.0f;

// Empty when `amount` from `sender` may hurt `victim` (and the shot is counted against the
// shooter's fire rate), else why not. Server only.
std::string_view RefuseDamage(EntityController& victim, eng::ClientId sender, float amount);

}  // namespace game
