#pragma once
// The main menu's play-mode switch: offline (0) or online (1), remembered as "GameModeMenu".
// Every text under the switch shows the current mode's label in the current language; the
// buttons of the choice itself sit beside it and follow ModeShown.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "game/Menu/MenuLanguage.h"

namespace game {

inline constexpr const char* kGameModeMenuSetting = "GameModeMenu";

class GameModeManager final : public eng::Component {
 public:
  int mode = 0;  // 0 offline, 1 online
  MenuTexts singleplayerText;
  MenuTexts multiplayerText;
  std::vector<eng::Ref<eng::Text>> text;  // collected at start: every text under the switch
  bool toggle = false;

  void Toggle();
  // Picks a mode (0 offline, 1 online): toggles when it is not the current one.
  void Choose(int wanted);
  // Reads the stored mode and shows its label.
  void Load();
  // Raised by every Load with the mode shown, so a choice's buttons can show which is on.
  eng::Event<int> ModeShown;

  void Start() override;
  void OnDestroy() override;

 private:
  eng::ListenerId languageListener_ = 0;
  MenuLanguage* language_ = nullptr;
};

}  // namespace game
