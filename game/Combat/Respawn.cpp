/*
 * Zeroes the local player's health, doing nothing without a player, its controller or ownership of
 * it.
 */
#include "game/Combat/Respawn.h"

#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

void Respawn::RespawnPlayer() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (e && e->IsOwner()) e->NV_Health = 0.0f;
}

}  // namespace game
