/*
 * Shows the money balance in the app's label and redraws it whenever MoneyController reports a
 * change. Initialize draws once, then subscribes; OnDestroy unsubscribes.
 */
#include "game/PhoneSystem/NopayApp.h"

#include <cmath>

#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/ui/Graphic.h"
#include "game/MoneySystem/MoneyController.h"

namespace game {

std::string NopayApp::BalanceText() {
  if (std::isinf(MoneyController::Money())) return "Ilimitado";
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(MoneyController::Money(), "0.00", culture);
}

void NopayApp::Show() {
  eng::Text* t = moneyText.Get();
  if (!t) return;
  const std::string balance = BalanceText();
  // An infinite balance is the word "Ilimitado", so it goes without the currency sign.
  t->SetText(std::isinf(MoneyController::Money()) ? balance : "R$ " + balance);
}

void NopayApp::Initialize() {
  Show();
  // Removing the old listener first keeps a repeated Initialize from subscribing twice and
  // redrawing twice per change.
  MoneyController::OnMoneyUpdated().Remove(listener_);
  eng::Ref<NopayApp> self(this);
  listener_ = MoneyController::OnMoneyUpdated().Add([self] {
    if (NopayApp* app = self.Get()) app->Show();
  });
}

void NopayApp::OnDestroy() {
  MoneyController::OnMoneyUpdated().Remove(listener_);
  listener_ = 0;
}

}  // namespace game
