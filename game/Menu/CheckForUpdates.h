#pragma once
// The menu's update check: once per application run, the version page (a web page whose
// whole body is the newest version number as decimal text) is fetched without holding the
// menu up; when the application's version, as a number, is smaller, the update panel is
// shown. Any failure (no answer, another status, a body or version that is not a number)
// is logged and shows nothing. The panel's button opens the store page and quits.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/device/WebRequest.h"

namespace eng {
class Button;
class Runtime;
}  // namespace eng

namespace game {

// What one answer of the version page means for an application of version `appVersion`.
struct VersionCheck {
  bool newer = false;   // a newer version is published
  std::string error;    // why nothing can be said (empty when the answer was usable)
};
VersionCheck CompareWithVersionPage(std::string_view appVersion, const eng::WebResult& answer);
// A decimal 32-bit whole number, surrounding spaces and line breaks allowed.
std::optional<int> ParseVersionNumber(std::string_view text);

class CheckForUpdates final : public eng::Component {
 public:
  eng::Ref<eng::GameObject> _updatePanel;

  // Set once the check has run in this application run (per runtime).
  static bool& Checked();

  // The update panel's button: the store page, then quit.
  void UpdateGame();
  // True while the version page is being fetched.
  bool Checking() const { return checking_; }

  void Start() override;

 private:
  eng::Routine Check();
  eng::WebRequest request_;  // cancelled if the menu goes before it answers
  bool checking_ = false;
};

namespace update_text {
inline constexpr std::string_view kTitle = "Nova versão disponível!";
inline constexpr std::string_view kBody =
    "Uma nova versão do jogo foi publicada. Atualize para continuar jogando com todo mundo.";
inline constexpr std::string_view kUpdate = "Atualizar";
inline constexpr std::string_view kLater = "Agora não";
}  // namespace update_text

struct UpdatePanel {
  CheckForUpdates* check = nullptr;
  eng::GameObject* panel = nullptr;
  eng::Button* update = nullptr;
  eng::Button* later = nullptr;
};

// The update check with its panel (hidden) on a canvas of the active scene: call from the
// menu scene's builder.
UpdatePanel BuildUpdateCheck(eng::Runtime& rt);

}  // namespace game
