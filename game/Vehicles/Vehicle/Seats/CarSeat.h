#pragma once
// A car's seat. The driver's (the one that grants ownership) turns the steering wheel: the
// vehicle's owner publishes the steering value (`steer`) and every peer turns the wheel and
// drives the driver's steering animation from it. Each car seat has its door.
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkVariable.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

class Door;

class CarSeat : public Seat {
 public:
  eng::Ref<Door> door;
  eng::Ref<eng::Transform> SteeringWheel;
  // Turns of the steering wheel from the centre to full lock and back to the other (a full
  // lock turns it turns x 180 degrees).
  float turns = 1.5f;
  // The steering shown to everyone, -1..1 (the vehicle's owner writes it).
  eng::NetworkVariable<float> steer{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                    eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  // The wheel turns the other way.
  bool inverse = false;
  // What the steering wheel turns on (made at start under the wheel's parent).
  eng::Ref<eng::Transform> pivo;

  CarSeat();

  SeatKind Kind() const override { return SeatKind::Car; }
  Door* GetDoor() const override { return door.Get(); }

  // The steering wheel's turn (degrees about its own axis) for a steering value.
  static float SteeringWheelAngle(float steer, float turns, bool inverse);
  // The steering animation's blend for a steering value: the remainder of steer x turns x 0.5
  // (sign kept) as SteerValue = |2a| and Left = a < 0.
  static void SteeringBlend(float steer, float turns, float& steerValue, bool& left);

  void Start() override;
  eng::Routine UpdateAnimation() override;
};

}  // namespace game
