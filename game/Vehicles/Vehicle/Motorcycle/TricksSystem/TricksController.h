#pragma once
// The rider's tricks. The rider picks one from the list on the driving panel
// (NV_CurrentTrick, -1 for none); it shows while the motorcycle is on a wheelie steeper than
// 20 degrees (NV_TrickHappening, which the owner checks every physics step): the rider's
// animator goes to the trick's layer (when the character has one), the trick's rig parts let
// go, the rider slides to the trick's place on the seat and the fork may be held at an
// angle. Both values are replicated, so every peer shows the same pose. A pillion passenger
// sitting behind rules tricks out until it gets off.
//
// Sits beside the rider's MotorcycleSeat. RotateHandHandle turns the throttle grip with the
// throttle (on the rider's client, whose input it is).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/Entities/Rig/RigPart.h"

namespace game {

class Motorcycle;
class MotorcycleSeat;
class Seat;

// A trick shows above this wheelie pitch (degrees).
inline constexpr float kTrickAngle = 20.0f;

struct Trick {
  std::string trickIcon;  // the button's picture
  std::string label;      // the button's text
  std::string TrickName;  // the rider animator's layer
  std::vector<RigPart> partsToDisable;
  eng::Vec3 position;  // the rider's place (relative to the motorcycle)
  bool overrideForksAngle = false;
  float angle = 0;
};

// The tricks every model offers.
std::vector<Trick> DefaultTricks();

class TricksController : public eng::NetworkBehaviour {
 public:
  std::vector<Trick> tricks;
  eng::NetworkVariable<std::int16_t> NV_CurrentTrick{this, std::int16_t{-1}, eng::NetworkReadPermission::Everyone,
                                                     eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<bool> NV_TrickHappening{this, false, eng::NetworkReadPermission::Everyone,
                                               eng::NetworkWritePermission::Owner};
  eng::Ref<MotorcycleSeat> seat;
  eng::Ref<Motorcycle> vehicle;
  bool DoTrick = true;

  TricksController();

  // The trick at a replicated index, or none (-1 or out of the list).
  const Trick* TrickAt(int index) const;
  // The rider's choice (the panel's buttons; the owner only).
  void SetTrick(int index);

  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  eng::Routine SetUp();
  void OnTrickHappening(bool happening);
  void OnRiderEnter();
  void OnRiderExit();
  eng::Routine SetPosition(eng::Vec3 position, float time);
  void Unsubscribe();

  eng::Ref<Seat> passenger_;
  eng::ListenerId riderIn_ = 0, riderOut_ = 0, passengerIn_ = 0, passengerOut_ = 0, trickListener_ = 0,
                  happeningListener_ = 0;
  eng::RoutineHandle move_;
  bool ready_ = false;
};

class RotateHandHandle : public eng::Component {
 public:
  eng::Ref<Motorcycle> m;
  eng::Quat initialLocalRotation;
  float handleRotation = 0;

  void Start() override;
  void FixedUpdate() override;
};

}  // namespace game
