#pragma once
// The transfer app: the balance, shown with two decimals and kept up to date.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "game/PhoneSystem/AppBase.h"

namespace eng {
class Text;
}

namespace game {

class NopayApp : public AppBase {
 public:
  eng::Ref<eng::Text> moneyText;

  // Shows the balance and follows its changes.
  void Initialize() override;
  void OnDestroy() override;
  // The balance as the app shows it ("1512,00"; an unlimited one, in free mode, reads
  // "Ilimitado").
  static std::string BalanceText();

 private:
  void Show();
  eng::ListenerId listener_ = 0;
};

}  // namespace game
