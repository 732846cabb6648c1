#pragma once
// A point of the delivery job: a door to deliver to (DeliveryPoint, with its index in the
// system's list) or a restaurant to pick a tour up at (GetDeliveryPoint). Each is reached
// when the local player's own character comes within the job's radius (on foot or in a
// vehicle: a seated character has no body of its own to touch a trigger with), and shows a
// marker while it is part of the tour.
#include <string>

#include "engine/core/Object.h"

namespace game {

class JobMarker;

class DeliveryPoint : public eng::Component {
 public:
  int id = 0;
  eng::Ref<JobMarker> marker;
  void Show(bool shown);
  bool Shown() const;
};

class GetDeliveryPoint : public eng::Component {
 public:
  std::string restaurant;
  eng::Ref<JobMarker> marker;
  void Show(bool shown);
  bool Shown() const;
};

}  // namespace game
