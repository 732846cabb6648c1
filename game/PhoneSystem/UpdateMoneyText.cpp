/*
 * Runs a routine from enable to disable that copies the cash setting, formatted for the app's
 * current culture, into a text label.
 */
#include "game/PhoneSystem/UpdateMoneyText.h"

#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/ui/Graphic.h"
#include "game/MoneySystem/MoneyController.h"

namespace game {

void UpdateMoneyText::OnEnable() {
  if (!label) label = GetComponent<eng::Text>();
  routine_ = StartRoutine(Refresh());
}

void UpdateMoneyText::OnDisable() {
  if (routine_) StopRoutine(routine_);
}

eng::Routine UpdateMoneyText::Refresh() {
  while (true) {
    // Device and label are looked up afresh on each pass, so a missing one skips that pass without
    // ending the loop.
    eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
    if (eng::Text* t = label.Get(); t && device) {
      const float cash = device->Settings().GetFloat(kCashSetting, 1512.0f);
      t->SetText(eng::FormatNumber(cash, "C0", device->App().CurrentCulture()));
    }
    co_await eng::WaitForRealSeconds(1.0f);
  }
}

}  // namespace game
