#pragma once
// The delivery job, on the player's own device: on duty, an offer comes every little while
// (a tour of several doors from one restaurant, for a while); accepting shows the
// restaurant, reaching it shows the doors, and reaching each door delivers there. The last
// delivery completes the tour and the app shows the pay ("Delivery App").
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "game/Roleplaying/Jobs/IEatDelivery/DeliveryJob.h"
#include "game/Roleplaying/Jobs/JobSettings.h"

namespace game {

class DeliveryPoint;
class GetDeliveryPoint;

class IEatDeliverySystem : public eng::Component {
 public:
  static IEatDeliverySystem* Instance() { return InstanceSlot().Get(); }

  DeliverySettings settings;
  float moneyPerMeter = 1;
  eng::Event<bool> OnAvailableChanged;
  std::string PointIcon = "icon:destination";
  std::vector<eng::Ref<eng::Transform>> DeliverPoints;        // each with its DeliveryPoint (id = index)
  std::vector<eng::Ref<eng::Transform>> GetDeliveryJobPoints; // each with its GetDeliveryPoint
  std::optional<DeliveryJob> activeJob;
  std::optional<DeliveryJob> availableJob;
  std::optional<DeliveryJob> jobFinished;

  bool available() const { return available_; }
  // As the taxi's: going on duty takes the taxi job off duty.
  void SetAvailable(bool value);

  std::optional<DeliveryJob> DrawJob();
  // The pay of a tour: the distances from its pick-up to each of its points, times the rate.
  float ValueOf(const DeliveryJob& job) const;
  bool AcceptJob();
  void RefuseJob() { availableJob.reset(); }
  void CancelJob();
  bool RecieveCash(bool triple);
  // The restaurant's name of a tour ("" when unknown).
  std::string PickupName(const DeliveryJob& job) const;

  // What reaching the points does (the system's Update calls them for the local player).
  void ReachPickup(int index);
  void Deliver(int id);

  int Completed() const { return completed_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  eng::Routine Offers();
  void HideAll();
  int Draw(SecondsRange r);
  DeliveryPoint* Point(int id) const;
  GetDeliveryPoint* Pickup(int index) const;

  bool available_ = false;
  eng::RoutineHandle offers_;
  int completed_ = 0;

  struct Tag {};
  static eng::Ref<IEatDeliverySystem>& InstanceSlot() {
    return eng::PerRuntime<eng::Ref<IEatDeliverySystem>, Tag>();
  }
};

}  // namespace game
