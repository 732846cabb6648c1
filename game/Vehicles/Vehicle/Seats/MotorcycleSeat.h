#pragma once
// A motorcycle's rider seat. The motorcycle's owner leans the rider into turns and pitches
// the chest on wheelies (the rig's hips, chest and head targets) and publishes the pose
// (NV_Sync); every other peer glides its rider to each new pose. While a pillion passenger
// sits behind, the rider's backpack is hidden.
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkVariable.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

// The rider's pose. Wire layout: rotationSideways (float, -1..1), wheelieAngle (float,
// degrees), raw 32-bit floats.
struct MotorcycleSeatSync {
  float rotationSideways = 0;
  float wheelieAngle = 0;

  template <typename S>
  void Serialize(S& s) {
    s(rotationSideways);
    s(wheelieAngle);
  }
  bool operator==(const MotorcycleSeatSync&) const = default;
};

struct MotorcycleSeatAnimationProperties {
  float MaxMovementForwardAndBack = 0;  // not read
  float BaseChestRotation = 0;          // degrees
  float MaxChestRotation = 30;          // degrees
  float rotationSideways = 20;          // degrees of lean at full sideways value
};

class MotorcycleSeat : public Seat {
 public:
  // How fast the lean follows its target (per second), and how far the rider looks ahead.
  static constexpr float kLeanRate = 2.5f;
  static constexpr float kLookAhead = 15.0f;

  float Steering = 0;
  MotorcycleSeatAnimationProperties properties;
  eng::Vec3 hipsInitialPosition;
  eng::Ref<Vehicle> mc;
  bool removed = false;  // the rider's backpack is hidden
  eng::NetworkVariable<MotorcycleSeatSync> NV_Sync{this, MotorcycleSeatSync{}, eng::NetworkReadPermission::Everyone,
                                                   eng::NetworkWritePermission::Owner,
                                                   eng::NetworkSendMode::LatestPerTick};
  float rotationSideways = 0;
  float bc = 0;
  bool left = false;

  MotorcycleSeat();

  SeatKind Kind() const override { return SeatKind::Motorcycle; }
  void Start() override;
  void OnDestroy() override;
  void OnEnter() override;
  void OnExit() override;
  eng::Routine UpdateAnimation() override;
  // One frame of the rider's pose (the vehicle's owner only; nothing elsewhere).
  virtual void CalculateAnimation();

  // The lean the rider turns towards: full to the side of the last steering while the
  // wheelie is at its steepest, else the steering times min(km/h / 10, 1).
  static float LeanTarget(float steering, bool left, float speedKmh, float wheelieAngle, float maxChestRotation);

 protected:
  // The pose on the peers that follow the owner, `s` lean and `p` pitch.
  void ApplyFollowedPose(float s, float p);
  void SetBackpackHidden(bool hidden);

 private:
  eng::Routine Follow(MotorcycleSeatSync from, MotorcycleSeatSync to);
  eng::ListenerId syncListener_ = 0, passengerIn_ = 0, passengerOut_ = 0;
  eng::RoutineHandle follow_;
  eng::Ref<Seat> passengerSeat_;
};

}  // namespace game
