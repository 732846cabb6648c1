/*
 * Runs a count-down that both the label and the close action read from `seconds`. Start() hides a
 * notice already dismissed, FixedUpdate() draws the label and then subtracts the step, and Close()
 * acts once the time is used up. Without a device the notice still works, but its dismissal is not
 * stored.
 */
#include "game/Misc/TimedCloseBtn.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/ui/Graphic.h"

namespace game {
namespace {
eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}
}  // namespace

std::string TimedCloseBtn::Label(float secondsLeft) {
  // At 4.6 s the label is "(5)"; at 0.3 s it is "(0)" and Close() still refuses.
  if (secondsLeft <= 0) return "Fechar";
  // "0": rounded to a whole number, as the count-down shows it.
  return fmt::format("({})", static_cast<int>(std::lround(secondsLeft)));
}

void TimedCloseBtn::Start() {
  eng::StoredSettings* settings = Settings(GetRuntime());
  if (settings && settings->GetInt(kFirstTimeEnteringGameSetting, 0) == 1)
    if (eng::GameObject* n = notice.Get()) n->SetActive(false);
  if (eng::Text* t = text.Get()) t->SetText(Label(seconds));
}

void TimedCloseBtn::FixedUpdate() {
  if (eng::Text* t = text.Get()) t->SetText(Label(seconds));
  seconds -= GetRuntime().Time().FixedDeltaTime();
}

void TimedCloseBtn::Close() {
  if (seconds > 0) return;
  if (eng::StoredSettings* settings = Settings(GetRuntime())) settings->SetInt(kFirstTimeEnteringGameSetting, 1);
  if (eng::GameObject* n = notice.Get()) n->SetActive(false);
}

}  // namespace game
