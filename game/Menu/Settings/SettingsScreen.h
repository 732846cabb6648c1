#pragma once
// The settings screen, opened from the main menu's "Configurações" button: the driving
// style and gearbox, the frame-rate cap, quality level, post-processing, HDR, reflections,
// texture level, look sensitivity, master volume, render scale and the language. Every
// choice is applied and stored the moment it is made (GameSettings, ControlOptions,
// LanguageController); the screen paints the chosen button of each row bright and follows
// changes made elsewhere.
#include <functional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace game {

class SettingsMenu final : public eng::Component {
 public:
  struct Choice {
    std::vector<eng::Ref<eng::Button>> buttons;
    std::function<int()> chosen;  // the index of the button to paint bright
  };
  struct Readout {
    eng::Ref<eng::Slider> slider;
    eng::Ref<eng::Text> text;
    std::function<float()> value;
    std::function<std::string(float)> format;
  };
  std::vector<Choice> choices;
  std::vector<Readout> readouts;

  void Start() override;
  void OnDestroy() override;
  // Paints every row from the current settings.
  void Refresh();

 private:
  std::vector<std::function<void()>> unsubscribe_;
};

struct SettingsScreenParts {
  eng::GameObject* screen = nullptr;
  eng::Button* openButton = nullptr;
  SettingsMenu* menu = nullptr;
};

// The screen (hidden) on `canvas`, and its button on the main menu at `buttonPosition`.
SettingsScreenParts BuildSettingsScreen(eng::GameObject& canvas, eng::Vec2 buttonPosition);

}  // namespace game
