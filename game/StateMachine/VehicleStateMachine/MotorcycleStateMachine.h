#pragma once
// The motorcycle's three states on the generic machine: on its stand (Still), ridden
// (BeingDriven) and lying on the ground (Fallen).
//
//   Still -> BeingDriven   a rider sits down
//   BeingDriven -> Still   the rider gets off below 2 m/s
//   BeingDriven -> Fallen  looped over (pitch > 140°) or over the front (< -90°), stalled
//                          upright (> 80° at 0.3 m/s or less), the rider jumped off at speed,
//                          or a crash (the velocity changed by more than 5 m/s in one step)
//   Fallen -> Still        only the lift call (a character walking up to ride it)
//
// The owner decides and rides (BeingDriven's update is the balancing of Motorcycle.h); entry
// and exit run on every peer. Entering Fallen throws every rider whose character this peer
// owns into ragdoll with the bike's speed.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/Rpc.h"
#include "game/StateMachine/StateManagerBase.h"

namespace game {

class Motorcycle;

enum class MotorcycleStates : std::int32_t {
  Still = 0,
  BeingDriven = 1,
  Fallen = 2,
  AmountOfStates = 3,
};

// A fall: pitch beyond these (degrees), a stall upright below this speed, a velocity change
// in one physics step above kCrashSpeedChange (m/s); getting off slower than kParkSpeed parks.
inline constexpr float kLoopedOverPitch = 140.0f;
inline constexpr float kOverTheFrontPitch = -90.0f;
inline constexpr float kStallPitch = 80.0f;
inline constexpr float kStallSpeed = 0.3f;
inline constexpr float kParkSpeed = 2.0f;
inline constexpr float kCrashSpeedChange = 5.0f;
// The brake rolls a stopped bike backwards up to this (m/s, 5 km/h).
inline constexpr float kReversePushSpeed = 1.388889f;

class MotorcycleStateMachine : public StateManagerBase<MotorcycleStates> {
 public:
  eng::Ref<Motorcycle> motorcycle;

  // Asks the server to lift the motorcycle (any sender: a character walking up to ride it);
  // the server passes it on to the motorcycle's owner, which stands a fallen bike up.
  virtual void LiftMotorcycleServerRpc() { LiftServerRpc(); }
  eng::ServerRpc<> LiftServerRpc{this, &MotorcycleStateMachine::OnLiftServer, {.RatePerSecond = 4, .Burst = 4}};
  eng::ClientRpc<> LiftMotorcycleClientRpc{this, &MotorcycleStateMachine::OnLiftClient};

  void Awake() override;

 protected:
  void InitializeStates() override;

 private:
  void OnLiftServer(eng::RpcParams params);
  void OnLiftClient();
};

}  // namespace game
