#pragma once
// The delivery app: on and off duty, the tour on offer (its pay, how many deliveries, the
// restaurant) with accept and refuse, the tour under way with cancel, and the pay of a
// finished tour. Its screen follows the delivery system every frame.
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "game/PhoneSystem/AppBase.h"
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryJob.h"

namespace eng {
class Button;
class Text;
}  // namespace eng

namespace game {

struct PhoneScreen;
class IEatDeliverySystem;

class IEatApp : public AppBase {
 public:
  static IEatApp* Instance() { return InstanceSlot().Get(); }

  eng::Ref<eng::GameObject> RecieveMoney, available, unavailable, cancel, AvailableJobPanel;
  eng::Ref<eng::Text> money, doubleMoney, value, amountOfDeliveries, restaurant, status;
  eng::Ref<eng::Button> doublePay;
  std::string DeliveryAmountT = "Entregas: ";

  void Initialize() override;
  void SetAvailable(bool on);
  void AcceptJob();
  void RefuseJob();
  void CancelJob();
  void RecieveCash(bool triple);

  void Update() override;
  void OnDestroy() override;

 private:
  IEatDeliverySystem* System() const;

  struct Tag {};
  static eng::Ref<IEatApp>& InstanceSlot() { return eng::PerRuntime<eng::Ref<IEatApp>, Tag>(); }
};

IEatApp& BuildIEatApp(PhoneScreen& phone);

}  // namespace game
