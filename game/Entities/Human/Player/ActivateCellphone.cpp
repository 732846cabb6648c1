/*
 * Flips the local player's HoldingPhone value and nothing more; the phone itself appears through
 * the listener Player adds to that value. Without a local player nothing happens.
 */
#include "game/Entities/Human/Player/ActivateCellphone.h"

#include "engine/input/Input.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

void ActivateCellphone::ToggleCellphone() {
  Player* owner = Player::Owner();
  EntityController* e = owner ? owner->EntityController() : nullptr;
  if (!e) return;
  e->HoldingPhone = !e->HoldingPhone.Value();
}

void ActivateCellphone::Update() {
  if (eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::P)) ToggleCellphone();
}

}  // namespace game
