#pragma once
// The local player's money. Every shop, job and fee goes through AddMoney (income) and
// RemoveMoney (payments), each described by a Pix and announced on the phone as an
// instant-transfer notification in Portuguese, the amount in the device's currency format.
//
// In role-play mode the balance is stored under "cash" (default 1512) after every change
// and read back when the world starts; in every other mode it is unlimited (positive
// infinity: every payment succeeds and nothing is stored). The balance belongs to this
// device: it is never replicated and lives for the whole run (it survives scene changes).
//
// A payment or income of a negative or non-finite amount is refused (it would pay the player
// or poison the balance), and so is a stored "cash" that is not a finite amount of at least
// zero (the start falls back to the initial money, and says so in the log).
#include <string>
#include <string_view>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "game/MoneySystem/Pix.h"

namespace game {

inline constexpr std::string_view kCashSetting = "cash";

class MoneyController : public eng::Component {
 public:
  // The balance of a player who has never played role-play mode.
  float initialMoney = 1512.0f;

  // The balance of the current runtime (this device).
  static float Money();
  // Stores the value (and in role-play mode under "cash"), then raises OnMoneyUpdated.
  static void SetMoney(float value);
  // Income: notification "Você recebeu um pix de <sender> no valor de <amount>." and the
  // balance grows. False (nothing changes, no notification) for a refused amount.
  static bool AddMoney(const Pix& pix);
  // A payment: false, changing nothing and showing nothing, when the balance is short or the
  // amount refused; otherwise notification "Seu pix no valor de <amount> foi enviado para
  // <sender>." and the balance shrinks (paying exactly the whole balance leaves 0).
  static bool RemoveMoney(const Pix& pix);
  // Raised after every change of the balance.
  static eng::Event<>& OnMoneyUpdated() {
    struct Tag {};
    return eng::PerRuntime<eng::Event<>, Tag>();
  }

  // The amount in the device's currency format with two decimals ("R$ 1.512,00").
  static std::string FormatCurrency(float value);
  // The notification texts.
  static std::string ReceivedText(const Pix& pix);
  static std::string SentText(const Pix& pix);

  // The balance at start: the stored "cash" in role-play mode, unlimited otherwise.
  void Awake() override;

 private:
  static bool Acceptable(float value);
};

}  // namespace game
