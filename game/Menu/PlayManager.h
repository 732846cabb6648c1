#pragma once
// The main menu's play button: plays offline or opens the online-play screen, as the
// play-mode switch says.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/Menu/GameModeManager.h"

namespace game {

class PlayManager final : public eng::Component {
 public:
  eng::Event<> OnSiglePlayer;
  eng::Event<> OnMultiplayer;
  eng::Ref<GameModeManager> gmm;

  void Play();
};

}  // namespace game
