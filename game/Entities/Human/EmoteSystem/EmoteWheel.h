#pragma once
// The emote menu of the on-foot screen: the "Emotes" button (the G key on a desktop) opens a
// ring of the catalogue's selectable emotes round the screen's middle; choosing one plays it
// (choosing the one that plays stops it) and closes the ring, as does the middle button.
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace eng {
class Button;
class Runtime;
}  // namespace eng

namespace game {

class PlayerMovementCanvas;

namespace emote_text {
inline constexpr std::string_view kEmotes = "Emotes";
inline constexpr std::string_view kClose = "Fechar";
}  // namespace emote_text

class EmoteWheel : public eng::Component {
 public:
  eng::Ref<eng::GameObject> ring;
  eng::Ref<PlayerMovementCanvas> screen;
  // The emote id of each of the ring's buttons.
  std::vector<int> ids;
  std::vector<eng::Ref<eng::Button>> buttons;

  bool IsOpen() const;
  void Toggle();
  void Close();
  // Plays (or stops) an emote as the ring's button does.
  void Choose(int id);
  // Builds the ring's buttons from the catalogue (again when it changed).
  void Fill();

  void OnDisable() override;
};

struct EmoteHud {
  eng::Button* open = nullptr;
  EmoteWheel* wheel = nullptr;
};

// The button and the (closed) ring on the on-foot screen.
EmoteHud BuildEmoteHud(eng::Runtime& rt, eng::GameObject& onFoot, PlayerMovementCanvas& screen);

}  // namespace game
