#include "game/Vehicles/Vehicle/Car/Car.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/Rigidbody.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"

namespace game {

void Car::Awake() {
  Vehicle::Awake();
  wheelSpawner = GetComponent<WheelSpawner>();
}

void Car::TogglePhysics() {
  const bool owner = IsOwner();
  StartRoutine(SetInterplation(owner));
  if (eng::Rigidbody* b = body.Get()) b->SetIsKinematic(!owner);
  for (eng::WheelCollider* w : wheelConfig.Colliders())
    if (w) w->SetEnabled(owner);
}

void Car::SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 position, eng::Quat rotation, int personal) {
  const auto id = static_cast<std::uint16_t>(std::clamp(personal, 0, 0xFFFF));
  SetPositionAndRotationClientRpc.Send({client}, position, rotation, eng::Packed<std::uint16_t>(id));
}

void Car::SetMinimapIcon() { Vehicle::SetMinimapIcon(); }

void Car::FixedUpdate() {
  Vehicle::FixedUpdate();
  if (!IsSpawned() || !IsOwner()) return;
  eng::Rigidbody* b = body.Get();
  if (!b) return;
  Brakes(GetRuntime().Time().FixedDeltaTime());
  // Downforce, in proportion to the speed (none at a crawl: a parked car must be let sleep,
  // and any force wakes a body).
  const eng::Vec3 v = b->Velocity();
  const float speed = v.Magnitude();
  if (speed > kRestingSpeed) b->AddForce(eng::Vec3::Down() * (speed * b->Mass() * upForceMultiplier));
}

void Car::Brakes(float dt) {
  eng::Rigidbody& b = *body.Get();
  const auto grounded = [](const eng::WheelCollider* w) { return w && w->IsGrounded(); };
  RearWheelBrakes = grounded(wheelConfig.RightRear.Get()) || grounded(wheelConfig.LeftRear.Get());
  FrontWheelBrakes = grounded(wheelConfig.RightFront.Get()) || grounded(wheelConfig.LeftFront.Get());
  const eng::Vec3 forward = GetTransform().Forward();
  const float v = eng::Vec3::Dot(forward, b.Velocity());
  const float s = std::fabs(v);
  const float dir = v > 0 ? -1.0f : 1.0f;
  // Never more than the speed itself: the brake stops the car and never pushes it back.
  const float most = std::clamp(brakeforce, -s, s);
  const auto clamp = [&](eng::WheelCollider* w, float pedal) {
    if (w) w->SetBrakeTorque(pedal * brakeTorque);
  };
  const float brake = input.Brake(), hand = input.HandBrake;
  // At rest the wheels' brake torque holds the car; the velocity change would only keep it
  // from sleeping.
  const bool moving = s > kRestingSpeed;
  if (FrontWheelBrakes) {
    const float change = brake * most * dt;
    if (change != 0 && moving) b.AddForce(forward * (dir * change), eng::ForceMode::VelocityChange);
    clamp(wheelConfig.LeftFront.Get(), brake);
    clamp(wheelConfig.RightFront.Get(), brake);
  }
  if (RearWheelBrakes) {
    const float change = hand * most * dt;
    if (change != 0 && moving) b.AddForce(forward * (dir * change), eng::ForceMode::VelocityChange);
    clamp(wheelConfig.LeftRear.Get(), hand);
    clamp(wheelConfig.RightRear.Get(), hand);
  }
}

void Car::OnCollisionEnter(const eng::Collision& collision) {
  if (!IsSpawned() || !IsOwner() || !collision.OtherObject) return;
  if (collision.OtherObject->Layer() != eng::Layers::kHuman) return;
  // Whoever walks into a car does not push it: the contact's impulse is taken back.
  if (eng::Rigidbody* b = body.Get()) b->AddForce(-collision.Impulse, eng::ForceMode::Impulse);
}

}  // namespace game
