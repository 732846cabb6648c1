/*
 * Keeps one balance per runtime and moves money in and out of it. Awake() sets the starting
 * balance, from the stored setting in roleplay mode and infinite in other modes. AddMoney() and
 * RemoveMoney() check the amount, notify the phone and then go through SetMoney(), which stores
 * the balance in roleplay mode and raises the update event.
 */
#include "game/MoneySystem/MoneyController.h"

#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "game/Online/GameConfig.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/Phone.h"

namespace game {
namespace {

struct Balance {
  float money = 0;
};

Balance& State() { return eng::PerRuntime<Balance>(); }

eng::StoredSettings* Settings() {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  return device ? &device->Settings() : nullptr;
}

bool Roleplay() { return ServerInstanceManager::CurrentConfig().GameMode == GameMode::RoleplayMode; }

void Notify(const std::string& text) {
  if (Phone* phone = Phone::Instance()) phone->AddNotification(phone->MoneyIcon(), text);
}

}  // namespace

// Zero passes; negative, infinite and NaN amounts do not. A negative payment would otherwise raise
// the balance.
bool MoneyController::Acceptable(float value) { return std::isfinite(value) && value >= 0; }

float MoneyController::Money() { return State().money; }

void MoneyController::SetMoney(float value) {
  // Only NaN is refused, as an infinite balance is normal outside roleplay mode.
  if (std::isnan(value)) {
    eng::Log::Error("money: a balance that is not a number was refused");
    return;
  }
  State().money = value;
  // Storing only in roleplay mode keeps the infinite balance of other modes from overwriting the
  // saved cash.
  if (Roleplay())
    if (eng::StoredSettings* s = Settings()) s->SetFloat(kCashSetting, value);
  OnMoneyUpdated().Raise();
}

std::string MoneyController::FormatCurrency(float value) {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(value, "c", culture);
}

std::string MoneyController::ReceivedText(const Pix& pix) {
  return "Você recebeu um pix de " + pix.sender + " no valor de " + FormatCurrency(pix.value) + ".";
}

std::string MoneyController::SentText(const Pix& pix) {
  return "Seu pix no valor de " + FormatCurrency(pix.value) + " foi enviado para " + pix.sender + ".";
}

bool MoneyController::AddMoney(const Pix& pix) {
  if (!Acceptable(pix.value)) {
    eng::Log::Error("money: an income of {} from '{}' was refused", pix.value, pix.sender);
    return false;
  }
  Notify(ReceivedText(pix));
  SetMoney(Money() + pix.value);
  return true;
}

bool MoneyController::RemoveMoney(const Pix& pix) {
  if (!Acceptable(pix.value)) {
    eng::Log::Error("money: a payment of {} to '{}' was refused", pix.value, pix.sender);
    return false;
  }
  // Paying the exact balance is allowed and leaves 0; an infinite balance covers any accepted
  // amount and stays infinite.
  if (Money() < pix.value) return false;
  Notify(SentText(pix));
  SetMoney(Money() - pix.value);
  return true;
}

void MoneyController::Awake() {
  if (!Roleplay()) {
    // Set directly, without touching the stored cash.
    State().money = std::numeric_limits<float>::infinity();
    OnMoneyUpdated().Raise();
    return;
  }
  float stored = initialMoney;
  if (const eng::StoredSettings* s = Settings()) stored = s->GetFloat(kCashSetting, initialMoney);
  // A damaged setting, such as a negative or NaN balance, falls back to the initial amount.
  if (!Acceptable(stored)) {
    eng::Log::Error("money: the stored balance ({}) is not an amount; starting again from {}", stored, initialMoney);
    stored = initialMoney;
  }
  // Bypasses SetMoney(), so loading does not write the setting; it is stored at the next change.
  State().money = stored;
  OnMoneyUpdated().Raise();
}

}  // namespace game
