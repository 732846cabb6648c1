#pragma once
// One ride offer: the passenger (an index into NuberSystem's passenger templates, whose name
// is the passenger's), the straight-line distance from pick-up to destination, the fare
// (distance times the rate) and the two points.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace game {

struct TaxiJob {
  int npc = 0;
  float Distance = 0;
  float Value = 0;
  eng::Ref<eng::Transform> StartPoint;
  eng::Ref<eng::Transform> EndPoint;

  bool operator==(const TaxiJob& o) const {
    return npc == o.npc && Distance == o.Distance && Value == o.Value && StartPoint == o.StartPoint &&
           EndPoint == o.EndPoint;
  }
};

}  // namespace game
