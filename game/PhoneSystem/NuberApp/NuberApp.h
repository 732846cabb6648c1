#pragma once
// The taxi app: on and off duty, the ride on offer (fare, passenger, how far away the
// passenger waits and how long the ride is) with accept and refuse, the ride under way with
// cancel, and the pay of a finished ride. Its screen follows the taxi system every frame.
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "game/PhoneSystem/AppBase.h"
#include "game/Roleplaying/Jobs/TaxiJob.h"

namespace eng {
class Button;
class Text;
}  // namespace eng

namespace game {

struct PhoneScreen;
class NuberSystem;

class NuberApp : public AppBase {
 public:
  static NuberApp* Instance() { return InstanceSlot().Get(); }

  eng::Ref<eng::GameObject> RecieveMoney, available, unavailable, cancel, AvailableJobPanel;
  eng::Ref<eng::Text> money, doubleMoney, value, passagerDistance, passagerName, destinationDistance, status;
  eng::Ref<eng::Button> doublePay;
  std::string PassengerAtT = "Passageiro a";
  std::string RideDistanceT = "Corrida de";

  // Keeps the app as Instance and the taxi off duty.
  void Initialize() override;
  void SetAvailable(bool on);
  void AcceptJob();
  void RefuseJob();
  void CancelJob();
  void RecieveCash(bool triple);

  // "R$ 870,00"
  static std::string MoneyText(float value);
  // "<PassengerAtT> ( 350m )", "<PassengerAtT> ( 1,2km )"
  std::string PassengerDistanceText(float metres) const;
  // "<RideDistanceT> ( 350 M )", "<RideDistanceT> ( 1,0 Km )"
  std::string RideDistanceText(float metres) const;

  void Update() override;
  void OnDestroy() override;

 private:
  NuberSystem* System() const;
  void ShowOffer(const TaxiJob& job);

  std::optional<TaxiJob> shownOffer_;

  struct Tag {};
  static eng::Ref<NuberApp>& InstanceSlot() { return eng::PerRuntime<eng::Ref<NuberApp>, Tag>(); }
};

// The app's screen on the phone.
NuberApp& BuildNuberApp(PhoneScreen& phone);

}  // namespace game
