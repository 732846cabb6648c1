#pragma once
// The nine states of the human state machine. Each keeps the character's EntityController
// as its context; the helpers of HumanState reach the rest of the character through it.
#include <cstdint>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/StateMachine/BaseState.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace eng {
class Animator;
class Renderer;
}

namespace game {

class EntityController;
class AnimatorController;
class MovementController;
class RagdollController;
class RiggingController;
class Seat;

class HumanState : public BaseState<HumanStates> {
 public:
  HumanState(HumanStates key, EntityController& context) : BaseState<HumanStates>(key), context(context) {}

  EntityController& context;

  // Speeds of the vehicle (m/s) above which leaving is a jump and below which the handbrake
  // is set when its occupant gets out.
  static constexpr float kSlowVehicleSpeed = 4.0f;

 protected:
  HumanStateMachineBase* Machine() const;
  eng::Animator* Animator() const;
  AnimatorController* Layers() const;
  MovementController* Movement() const;
  RagdollController* Ragdoll() const;
  RiggingController* Rig() const;
  Seat* TargetSeat() const;
  bool IsOwner() const;
  bool IsLocalPlayer() const;

  // Rotation = the current yaw, with pitch and roll 0.
  void Level() const;
  // On the server: the character's network object out of any parent (world pose kept).
  void Detach() const;
  void SetMovementEnabled(bool on) const;
  void SetAnimatorEnabled(bool on) const;
  void ResetRigTargets() const;
  // The character's own camera options (optionally jumping instead of easing), local player.
  void GiveCameraOwnOptions(bool dontDoTransition) const;
  void LeaveFirstPerson() const;
  // The seat's release request (owner only, when there is a target seat).
  void ReleaseSeatIfOwner() const;
  // Plays a layer-0 state from its start (or at `normalizedTime`).
  void PlayLayer0(const char* state, float normalizedTime = 0) const;
  // Layer-0 animation: its tag and its normalised time.
  bool Layer0HasTag(const char* tag) const;
  float Layer0NormalizedTime() const;
  // The replicated forward speed of a seat's vehicle (0 without one).
  static float VehicleSpeed(Seat* seat);
};

class DefaultState final : public HumanState {
 public:
  DefaultState(EntityController& context) : HumanState(HumanStates::Default, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;

  // A vehicle's body hitting the walking character (on any peer where the contact happens).
  void CheckImpact(const eng::Collision& collision);

 private:
  eng::ListenerId impactListener_ = 0;
};

class EnteringVehicleState final : public HumanState {
 public:
  // The climb-in plays in about a second and a half; a character whose climb-in never plays
  // (or never ends) gives the seat up and walks again after this long.
  static constexpr float kClimbInTimeout = 5.0f;

  EnteringVehicleState(EntityController& context) : HumanState(HumanStates::EnteringVehicle, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;

 private:
  double enteredAt_ = 0;  // game time of the entry
};

class OnVehicleState final : public HumanState {
 public:
  OnVehicleState(EntityController& context);
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;

  // The occupant asked to get out (the HUD's exit button, an NPC passenger leaving).
  void Leave();

  eng::Ref<MovementController> movementController;
  eng::Ref<Seat> s;  // the seat taken at entry

 private:
  void SetVehicleIconShown(bool shown) const;
  void SetSeatedClothing(bool seated);
  eng::ListenerId leaveListener_ = 0;
  // The hat and backpack this state hid (so an entry run again does not hide them twice).
  bool clothingHidden_ = false;
};

class ExitingVehicleState final : public HumanState {
 public:
  ExitingVehicleState(EntityController& context) : HumanState(HumanStates::ExitingVehicle, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;

  bool tried = false;  // the release request has been sent
};

class RagdollingState final : public HumanState {
 public:
  // Below this root speed the body counts as nearly still; after more than this long it gets up.
  static constexpr float kStillSpeed = 1.0f;
  static constexpr float kStillSeconds = 2.0f;

  RagdollingState(EntityController& context) : HumanState(HumanStates::Ragdolling, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;
  // The decision of one physics step for a root speed and health (advances `timer`).
  HumanStates Decide(float rootSpeed, float health, float stepSeconds);

  float timer = 0;  // how long the body has been nearly still
};

class GettingUpState final : public HumanState {
 public:
  GettingUpState(EntityController& context) : HumanState(HumanStates::GettingUp, context) {}
  void EnterState() override;
  void ExitState() override {}
  HumanStates GetNextState() override;

  // Which animation the last entry chose.
  bool faceDown = false;
};

class CustomizingClothingState final : public HumanState {
 public:
  CustomizingClothingState(EntityController& context) : HumanState(HumanStates::CustomizingClothing, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override { return StateKey; }

 private:
  void SetRenderersShown(bool shown);
  std::vector<eng::Ref<eng::Renderer>> hidden_;
  bool hiding_ = false;  // an entry run again keeps what the first one hid
};

class DeadState final : public HumanState {
 public:
  DeadState(EntityController& context) : HumanState(HumanStates::Dead, context) {}
  void EnterState() override;
  void ExitState() override;
  HumanStates GetNextState() override;

  // Whether the last entry turned the body into a ragdoll (on foot or a motorcycle rider)
  // rather than leaving it slumped in its seat.
  bool ragdolled = false;
};

// A state without behaviour; nothing in the character leads into it.
class ChangingSeatState final : public HumanState {
 public:
  ChangingSeatState(EntityController& context) : HumanState(HumanStates::ChangingSeat, context) {}
  void EnterState() override {}
  void ExitState() override {}
  HumanStates GetNextState() override { return StateKey; }
};

}  // namespace game
