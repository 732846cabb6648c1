#pragma once
// The death screen of the local player. The human states show it when the local player's
// character dies; each showing runs the death routine: the "Você morreu" text fades in, the
// screen darkens, the revive button appears with a 15-second countdown (an interstitial
// advert is asked for meanwhile) and then unlocks. Pressing it runs the revive routine: the
// screen goes black, the character gets full health, hunger and thirst, leaves any seat, is
// put at the spawn point, and the screen clears.
//
// The component's own object stays active (so it is found); `screen` is the panel shown.
// The revive button cannot be pressed from the moment the screen is shown until the
// countdown ends.
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "game/Menu/MenuLanguage.h"

namespace eng {
class Button;
class Image;
class Text;
}  // namespace eng

namespace game {

class AdDisplayer;

class DeathCanvas : public eng::Component {
 public:
  static constexpr int kCountdownSeconds = 15;
  // The stages' lengths: the text fades in, the screen darkens, the button appears.
  static constexpr float kTextFade = 1.6f, kBackgroundFade = 1.5f, kButtonFade = 0.5f;
  // The revive routine's: to black, the wait at the spawn point, back to the world.
  static constexpr float kBlackFade = 1.5f, kAtSpawn = 1.0f, kClearFade = 2.5f;

  // The death screen of the current runtime, or none.
  static DeathCanvas* Instance() { return InstanceSlot().Get(); }

  // The panel shown on death (none: this component's own object).
  eng::Ref<eng::GameObject> screen;
  eng::Ref<eng::Image> background;
  eng::Ref<eng::Text> YouDiedText;
  eng::Ref<eng::Text> ReviveText;    // the revive button's label
  eng::Ref<eng::Button> ReviveButton;  // the label's button (shown and hidden with it)
  // HUD objects hidden while the screen runs.
  std::vector<eng::Ref<eng::GameObject>> objsToDisable;
  eng::Rgba YouDiedTextColor{1, 1, 1, 1};
  eng::Rgba ReviveTextColor{1, 1, 1, 1};
  // The revive button's label in each language.
  MenuTexts ReviveT;
  // Asked for an interstitial advert during the countdown.
  eng::Ref<AdDisplayer> ad;
  // The running revive routine, or none.
  eng::RoutineHandle c;

  // Shows the panel and starts the death routine (again from the start).
  void Show();
  bool Shown() const;
  // The revive button's action: starts the revive routine unless one runs.
  void Revive();
  // Whether the revive button takes clicks now.
  bool ReviveEnabled() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  eng::Routine DeathRoutine();
  eng::Routine ReviveRoutine();
  eng::Routine FadeImage(eng::Ref<eng::Image> image, eng::Rgba color, float time);
  eng::Routine FadeText(eng::Ref<eng::Text> text, eng::Rgba color, float time);
  void SetLabel(const std::string& suffix);
  void SetHudShown(bool shown);
  void SetReviveEnabled(bool enabled);
  eng::GameObject& Panel() const;
  eng::GameObject* ButtonObject() const;

  eng::RoutineHandle death_;

  struct Tag {};
  static eng::Ref<DeathCanvas>& InstanceSlot() { return eng::PerRuntime<eng::Ref<DeathCanvas>, Tag>(); }
};

}  // namespace game
