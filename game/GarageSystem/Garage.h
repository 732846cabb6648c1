#pragma once
// A parking place of the garage: the spots where the server puts a player's own vehicle.
// Garages register with the runtime's list at start (a garage's index is its position there)
// and leave it when destroyed.
#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace game {

struct GarageSpot {
  eng::Vec3 position;
  eng::Quat rotation;
};

class Garage : public eng::Component {
 public:
  // The parking spots, in the order they are tried.
  std::vector<eng::Ref<eng::Transform>> points;
  int index = -1;

  // The runtime's garages in registration order (destroyed ones are gone).
  static std::vector<eng::Ref<Garage>>& Garages();
  // Garage `i` of the runtime, or none.
  static Garage* At(int i);

  // The first spot where a box of a car's size, swept down from 6 m above it for 10 m,
  // meets no vehicle and no person.
  std::optional<GarageSpot> GetAvailablePoint() const;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace game
