#pragma once
// A motorcycle: a Vehicle on two wheels in line, which balances itself. Its frame is one body
// on two wheel colliders (the rear one drives); the fork, swing arm, mudguard and the drawn
// wheels are moved by code.
//
// Left alone the frame would topple, so while it is ridden the owner, every physics step
// (MotorcycleStateMachine's BeingDriven state does it):
//   - forces the frame's roll to a target lean (rotationZ) that grows with the steering and
//     the speed (none at a standstill, full from 2 m/s, halving every 50 m/s);
//   - turns the fork to its target (the steering through SteerAngle, or on a wheelie the
//     pitch itself);
//   - yaws the whole machine about the rear wheel to turn (about the front one when only the
//     front wheel is down);
//   - brakes with the rear brake (Brake) and the front one (HandBrake), and damps the pitch
//     on a wheelie.
// Whether it stands on its stand, is ridden or has fallen is the state machine's; a fall
// throws the riders off into ragdoll.
//
// `forward` is the machine's heading on the ground (the frame's right axis flattened and
// turned a quarter round), which the frame's own forward axis is not once it leans and
// pitches. Lying on its side the right axis points up and flattens to nothing: the last good
// heading is kept.
//
// The owner publishes wheel spin, fork, swing arm and mudguard (NV_MotorcycleSync); the other
// peers blend to each new record within a fifteenth of a second, along the shorter arc.
#include <cstdint>

#include "engine/core/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Motorcycle/MotorcycleSync.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace eng {
class Transform;
class WheelCollider;
}  // namespace eng

namespace game {

class MotorcycleStateMachine;

// Pitch (degrees) above which a bike with its front wheel up is on a wheelie.
inline constexpr float kWheelieAngle = 10.0f;
// The lean of a bike on its stand (degrees).
inline constexpr float kStandLean = 15.0f;

class Motorcycle : public Vehicle, public PersonalVehicle {
 public:
  eng::Ref<eng::WheelCollider> fWheel, rWheel;
  eng::Ref<eng::Transform> fVisualWheel, rVisualWheel;
  eng::Ref<eng::Transform> forksFront, forksRear, mudguard;
  // The rider asks for a wheelie (the driving controls write it).
  bool DoWheelie = false;
  eng::Quat forksInitialRotation;
  eng::Vec3 initialMudguardPosition;
  bool onWheelie = false, onAir = false, onRl = false;  // onRl: only the front wheel is down
  // The model has no clutch (and so no tricks) on its panel.
  bool willRemoveCluth = false;
  float wheelieMultiplier = 1;
  float wheelieMultiplier2 = 0.75f;  // not read
  // The current target lean (degrees).
  float rotationZ = 0;
  // Steering (-1..1, its sign inverted) -> lean (degrees); forward speed (m/s) -> fork factor.
  eng::Curve LeanCurve = eng::Curve::Linear(-1, -35, 1, 35);
  eng::Curve SteerAngle = eng::Curve::Linear(0, 1, 30, 0.15f);
  float maxSteerAngle = 45;
  // Set by tricks: the fork held at this factor.
  bool OverrideSteerAngle = false;
  float SteerAngleValueOverride = 0;
  // Only the height is used.
  eng::Vec3 centerOfMass{0, 0.4f, 0.2f};
  float mass = 0;
  // The fork's current factor (-1..1 of maxSteerAngle), moved towards its target.
  float forksRotation = 0;
  eng::Ref<MotorcycleStateMachine> stateMachine;

  // ---- Replicated -----------------------------------------------------------------------
  // The frame's pitch with the lean taken out (degrees, positive: front up).
  eng::NetworkVariable<float> angleOnWheelie{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                             eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<bool> dislodged{this, false, eng::NetworkReadPermission::Everyone,
                                       eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<MotorcycleSync> NV_MotorcycleSync{this, MotorcycleSync{}, eng::NetworkReadPermission::Everyone,
                                                         eng::NetworkWritePermission::Owner,
                                                         eng::NetworkSendMode::LatestPerTick};

  Motorcycle();

  VehicleKind Kind() const override { return VehicleKind::Motorcycle; }
  // The rider's seat when free, else the pillion's (when the model has one), else none.
  Seat* FindClosestSeatNonOccupied(EntityController& entity) override;
  void TogglePhysics() override;
  float AngleOnWheelie() const override { return angleOnWheelie.Value(); }
  eng::Vec3 Forward() const override { return forward_; }
  const eng::Vec3& forward() const { return forward_; }
  // The heading the frame's right axis gives, or `last` when the frame lies on its side.
  static eng::Vec3 HeadingFromRight(eng::Vec3 right, eng::Vec3 last);
  // The lean target for a steering and forward speed.
  float LeanTarget(float steering, float forwardSpeed) const;

  // Whether each wheel touches the ground now.
  bool FrontGrounded() const;
  bool RearGrounded() const;
  eng::Vec3 FrontWheelPosition() const;
  eng::Vec3 RearWheelPosition() const;

  // ---- What the spawn manager asks of it -------------------------------------------------
  void SetOwnershipSettings(const VehicleOwnership& ownership) override { OwnershipSettings = ownership; }
  void SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 position, eng::Quat rotation, int personalId) override;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 protected:
  void SetMinimapIcon() override;

 private:
  void Publish();
  void ApplySync(const MotorcycleSync& s);
  eng::Routine Blend(MotorcycleSync from, MotorcycleSync to);
  eng::Vec3 forward_ = eng::Vec3::Forward();
  eng::RoutineHandle blend_;
  eng::ListenerId syncListener_ = 0;
};

}  // namespace game
