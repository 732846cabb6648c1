#pragma once
// A physical wheel of a motorcycle (its own body with a sphere collider): reports whether it
// touches something and, if asked, every contact it keeps (the rear wheel's contacts drive
// the motorcycle), and may stop the vehicle's spin when it lands.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"

namespace eng {
class Rigidbody;
class SphereCollider;
}  // namespace eng

namespace game {

class Vehicle;

class WheelController : public eng::Component, public eng::CollisionListener {
 public:
  bool isColliding = false;
  bool getInfo = false;               // report contacts through CollisionStay
  bool cancelAngularVelocity = false; // touching down stops the vehicle body's spin
  eng::Ref<eng::Rigidbody> rb;
  eng::Ref<eng::SphereCollider> Collider;
  eng::Event<const eng::Collision&> CollisionStay;
  eng::Ref<Vehicle> controller;

  void Start() override;
  void OnCollisionEnter(const eng::Collision& collision) override;
  void OnCollisionStay(const eng::Collision& collision) override;
  void OnCollisionExit(const eng::Collision& collision) override;
};

}  // namespace game
