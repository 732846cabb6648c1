#pragma once
// One delivery tour: the points to deliver to (indices into IEatDeliverySystem's
// DeliverPoints, all different), the pick-up point (an index into GetDeliveryJobPoints), the
// pay (the sum of the straight-line distances from the pick-up to each delivery point, times
// the rate) and the deliveries left.
#include <set>

namespace game {

struct DeliveryJob {
  std::set<int> DeliveryPoints;
  int GetDeliveryPoint = 0;
  float Value = 0;
  int deliveriesLeft = 0;
  bool pickedUp = false;  // the food has been collected

  bool operator==(const DeliveryJob&) const = default;
};

}  // namespace game
