#pragma once
// A ray-cast wheel that can stand in for a collider on a body: each physics step it casts
// down the body's up axis from its own position, `radius` long; on a hit it puts the body so
// that the wheel's centre rides `radius` above the ground and cancels the velocity of the
// contact point (the wheel neither sinks nor slides).
#include "engine/core/Object.h"

namespace eng {
class Rigidbody;
}

namespace game {

class Vehicle;

class BetterWheel : public eng::Component {
 public:
  float radius = 0.3f;
  eng::Ref<Vehicle> controller;
  eng::Ref<eng::Rigidbody> rbConnected;

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace game
