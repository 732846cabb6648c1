#pragma once
// A motorcycle's pillion seat: the passenger leans with the rider (as a rider seat does) and,
// on every peer, takes hold of the rider within half a second while the rider's seat is
// taken (lets go when it is not).
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "game/Vehicles/Vehicle/Seats/MotorcycleSeat.h"

namespace game {

class MotorcyclePassagerSeat : public MotorcycleSeat {
 public:
  eng::Ref<eng::Transform> leftHandHolding, rightHandHolding;  // on the rider
  eng::Ref<eng::Transform> leftHandDefault, rightHandDefault;  // on the motorcycle
  float progress = 0;

  SeatKind Kind() const override { return SeatKind::MotorcyclePassenger; }
  void OnEnter() override {}
  void OnExit() override {}
  void CalculateAnimation() override;
};

}  // namespace game
