#pragma once
// The close button of the first-start notice: it counts down `seconds` (physics time) with
// its label showing the seconds left, "(5)", "(4)", ..., then "Fechar". Close() does nothing
// during the count-down; afterwards it hides the notice (`notice`, the button's panel) and
// stores "FirstTimeEnteringGame" = 1, so the notice never shows again on this device.
#include <string_view>

#include "engine/core/Object.h"

namespace eng {
class Text;
}

namespace game {

inline constexpr std::string_view kFirstTimeEnteringGameSetting = "FirstTimeEnteringGame";

class TimedCloseBtn : public eng::Component {
 public:
  eng::Ref<eng::Text> text;
  eng::Ref<eng::GameObject> notice;
  float seconds = 5;

  // The label for a number of seconds left.
  static std::string Label(float secondsLeft);
  void Close();

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace game
