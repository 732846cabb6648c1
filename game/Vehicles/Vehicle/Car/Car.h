#pragma once
// A car: a Vehicle on four wheel colliders. On the owner, each physics step after the shared
// one: the foot brake acts through the front axle and the handbrake through the rear one
// (each only while a wheel of its axle touches the ground), and the downforce presses the car
// on the road in proportion to its speed. People walking into a car do not push it.
//
// Braking: full pedal takes away up to `brakeforce` m/s per second, never more than the
// speed itself (so the brake never pushes the car backwards), and clamps the wheels of its
// axle with the model's holding torque so a parked car stays where it stands.
#include "engine/physics/PhysicsTypes.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Car/WheelConfig.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

class WheelSpawner;

// Slower than this (m/s) the car is at rest: no velocity change nor downforce is applied, so
// the body may sleep (the wheels' brake torque holds it).
inline constexpr float kRestingSpeed = 0.05f;

class Car : public Vehicle, public PersonalVehicle, public eng::CollisionListener {
 public:
  WheelConfig wheelConfig;
  // Downforce per m/s of speed, as a share of the car's weight per 9.81 m/s².
  float upForceMultiplier = 0.05f;
  eng::Ref<WheelSpawner> wheelSpawner;
  // Whether a wheel of the axle touches the ground (recomputed each physics step, owner).
  bool RearWheelBrakes = false, FrontWheelBrakes = false;
  // Torque (N·m) with which full pedal clamps each wheel of its axle.
  float brakeTorque = 400;

  VehicleKind Kind() const override { return VehicleKind::Car; }
  void TogglePhysics() override;

  // ---- What the spawn manager asks of it -------------------------------------------------
  void SetOwnershipSettings(const VehicleOwnership& ownership) override { OwnershipSettings = ownership; }
  void SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 position, eng::Quat rotation, int personalId) override;

  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const eng::Collision& collision) override;

 protected:
  void SetMinimapIcon() override;

 private:
  void Brakes(float dt);
};

}  // namespace game
