#pragma once
// The networked hub of every human character, player or NPC: its replicated name, health,
// phone and passive-mode flags, the damage rule and the protection flags, the vehicles near
// it and the walks to a vehicle's door, and the events through which seats, vehicles and the
// HUD talk to the character.
//
// Authority: the owner writes Name, HoldingPhone, PassiveMode and NV_Health. Damage goes
// through the server (ApplyDamageServerRpc, any sender, validated there) to every client
// (ApplyDamageClientRpc); only the owner's copy acts on it.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/FixedString.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace eng {
class Animator;
class AudioSource;
class Transform;
}  // namespace eng

namespace game {

class Human;
class MovementController;
class RiggingController;
class RagdollController;
class CombatController;
class CameraConfig;
class Vehicle;
class Seat;
class EnterSide;
struct MovementInput;

class EntityController : public eng::NetworkBehaviour, public eng::CollisionListener {
 public:
  // Declares what the owner may write (the server refuses the rest).
  EntityController();

  // ---- Replicated (read: everyone, write: owner) ----
  eng::NetworkVariable<eng::FixedString32> Name{this, eng::FixedString32("Convidado"),
                                                eng::NetworkReadPermission::Everyone,
                                                eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<bool> HoldingPhone{this, false, eng::NetworkReadPermission::Everyone,
                                          eng::NetworkWritePermission::Owner};
  eng::NetworkVariable<bool> PassiveMode{this, false, eng::NetworkReadPermission::Everyone,
                                         eng::NetworkWritePermission::Owner};
  // Health as a fraction: 0 dead, 1 full.
  eng::NetworkVariable<float> NV_Health{this, 1.0f, eng::NetworkReadPermission::Everyone,
                                        eng::NetworkWritePermission::Owner};

  // Damage in hundredths of full health (30 takes 0.3), sent by the shooter's client. Any
  // sender; the server refuses what a fair shooter could not have sent (CombatRules.h) and
  // forwards the rest to every client. Budget: a little above the fastest weapon's shots.
  eng::ServerRpc<float> ApplyDamageServerRpc{this, &EntityController::OnApplyDamageServer,
                                             {.RatePerSecond = 12, .Burst = 6}};
  eng::ClientRpc<float> ApplyDamageClientRpc{this, &EntityController::OnApplyDamageClient};

  // ---- Local fields ----
  float cooldown = 0;  // passive-mode switch cooldown, seconds
  eng::Ref<game::Human> human;
  // A vehicle hitting the walking character faster than the product knocks it over.
  float impactResistance = 1;
  float impactResistanceMultiplier = 1;
  std::vector<eng::Ref<Vehicle>> vehiclesNear;
  bool invincible = false;  // no damage (shops, adverts); cleared on entering Default
  bool immortal = false;    // no damage ever (NPC passengers)
  bool willFall = true;     // contacts reach OnCollision only while set
  bool onSafeZone = false;  // recomputed every frame on the owner
  eng::Ref<Seat> currentSeat;

  // ---- Events ----
  eng::Event<bool> OnVehicleNear;
  eng::Event<> OnDestroyed;
  eng::Event<Seat*> OnEnterSeat;
  eng::Event<Seat*> OnExitSeat;
  eng::Event<const eng::Collision&> OnCollision;
  eng::Event<> ExitSeat;  // a request to leave the current seat
  eng::Event<bool> OnEnteringVehicleChanged;

  // ---- The character's other components (fetched when created) ----
  eng::Ref<game::MovementController> movementController;
  eng::Ref<eng::Animator> animator;
  eng::Ref<game::RiggingController> riggingController;
  eng::Ref<game::RagdollController> ragdollController;
  eng::Ref<HumanStateMachineBase> humanStateMachine;
  eng::Ref<game::CameraConfig> cameraConfig;
  eng::Ref<eng::AudioSource> audioSource;
  eng::Ref<game::CombatController> combatController;
  eng::Ref<eng::Transform> t;

  game::MovementController* MovementController() const { return movementController.Get(); }
  eng::Animator* Animator() const { return animator.Get(); }
  game::RiggingController* RiggingController() const { return riggingController.Get(); }
  game::RagdollController* RagdollController() const { return ragdollController.Get(); }
  HumanStateMachineBase* HumanStateMachine() const { return humanStateMachine.Get(); }
  game::CameraConfig* CameraConfig() const { return cameraConfig.Get(); }
  eng::AudioSource* AudioSource() const { return audioSource.Get(); }
  game::CombatController* CombatController() const { return combatController.Get(); }
  eng::Transform* Transform() const { return t.Get(); }

  // ---- Health ----
  float Health() const { return NV_Health.Value(); }
  // Stores the value clamped to 0..1, except while the character is dead (every write is
  // then ignored) and for NaN. Only the owner may write.
  void SetHealth(float value);
  // The one way out of death: full health, past the guard.
  void Revive();
  bool IsDead() const;

  // ---- Boarding ----
  bool EnteringVehicle() const { return enteringVehicle_; }
  // Raises OnEnteringVehicleChanged with the new value.
  void SetEnteringVehicle(bool value);
  Seat* TargetSeat() const;
  void SetTargetSeat(Seat* seat);
  // Starts the walk to the nearest free seat of `vehicle` (owner only).
  void EnterVehicle(Vehicle* vehicle);
  // The vehicle of vehiclesNear nearest to the character; ties keep the earlier one.
  Vehicle* NearestVehicle() const;
  // The vehicle's boarding volume reports the owner character entering and leaving it.
  void AddVehicleNear(Vehicle& vehicle);
  void RemoveVehicleNear(Vehicle& vehicle);
  void OnVehicleNearDestroyed(Vehicle* vehicle);
  // How long boarding waits for a fallen motorcycle to stand again before giving up.
  static constexpr float kMotorcycleLiftTimeout = 5.0f;

  // ---- Doors, ragdoll, walking body, animator ----
  void OpenDoor(float delay);
  void CloseDoor(float delay);
  void ActivateRagdoll();
  void SetCollidersActive(bool active);
  void ApplyRootMotion();

  // ---- Phone ----
  // The phone object held in the left hand, or none; the running layer ramp.
  eng::Ref<eng::GameObject> phone;
  eng::RoutineHandle c;
  // Ramps animator layer 2 (holding the phone) to `value` over half a second.
  eng::Routine SetPhoneLayerWeight(float value);

  // Whether this is the local player's character (Player.Owner's).
  bool IsLocalPlayerCharacter() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnGainedOwnership() override;
  void OnLostOwnership() override;
  void OnCollisionEnter(const eng::Collision& collision) override;

 private:
  struct NearEntry {
    eng::Ref<Vehicle> vehicle;
    eng::ListenerId listener = 0;
  };

  void OnApplyDamageServer(float amount, eng::RpcParams params);
  void OnApplyDamageClient(float amount);
  void OnHoldingPhoneChanged(bool holding);
  void OnStateChangedForPhone(HumanStates state);
  void RestartPhoneLayer(float target);
  void Unsubscribe(Vehicle* vehicle);
  eng::Routine EnterVehicleCar(eng::Ref<Seat> seat);
  eng::Routine EnterVehicleMotorcycle(eng::Ref<Seat> seat);
  bool InCombatMode() const;
  void SteerTowards(eng::Vec3 destination, MovementInput& input);
  void FinishBoarding(const eng::Ref<Seat>& seat, const eng::Ref<EnterSide>& side);

  bool enteringVehicle_ = false;
  eng::Ref<Seat> targetSeat_;
  std::vector<NearEntry> nearListeners_;
  eng::ListenerId holdingListener_ = 0, stateListener_ = 0;
};

}  // namespace game
