/*
 * Raises OnMultiplayer for a nonzero mode, otherwise, or without gmm, OnSiglePlayer.
 */
#include "game/Menu/PlayManager.h"

namespace game {

void PlayManager::Play() {
  GameModeManager* m = gmm.Get();
  if (m && m->mode != 0)
    OnMultiplayer.Raise();
  else
    OnSiglePlayer.Raise();
}

}  // namespace game
