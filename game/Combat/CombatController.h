#pragma once
// The character's combat, beside its EntityController: the weapons its player owns and the
// ammunition reserves, drawing and putting away the selected weapon with the weapon layers
// of the animator, carrying it in the right hand or aiming it (combat mode), hitscan shots
// at the point the camera looks at, damage sent to the character that was hit, reloading
// from the reserves, and every shot shown on every peer.
//
// Authority: the owner decides everything and writes the replicated values; every other peer
// mirrors them (the weapon in the hand, the animation layers, the aim, the shot effects).
// Damage goes to the victim's EntityController (ApplyDamageServerRpc); the server checks it
// against what this shooter could have done (CombatRules.h).
//
// Animator layers used: 0 walking, 1 aiming, 5 reloading, 6 the weapon held; states
// "Withdraw" and "Store" on layer 6, "Reloading" on 5, "None" on both. The weapon clips call
// the hooks below as animation events (SpawnWeaponVisual during "Withdraw",
// DestroyWeaponVisual during "Store").
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "engine/anim/AnimatorHooks.h"
#include "engine/core/Math.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "game/Combat/AmmoType.h"
#include "game/Combat/Weight.h"
#include "game/Entities/Human/CombatAiming.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace eng {
class Animator;
}

namespace game {

class EntityController;
class Hitbox;
class WeaponCatalogue;
struct Weapon;

class CombatController : public eng::NetworkBehaviour,
                         public CombatAiming,
                         public eng::AnimationEventReceiver,
                         public eng::AnimatorIKReceiver {
 public:
  // Animator layers and the reserves.
  static constexpr int kBaseLayer = 0, kAimLayer = 1, kReloadLayer = 5, kWeaponLayer = 6;
  static constexpr int kFreeModeReserve = 250;   // every reserve in free mode, refilled on reload
  static constexpr int kDefaultReserve = 100;    // a fresh role-play player's reserves
  static constexpr int kMaxStoredReserve = 1000000;
  static constexpr int kMaxStoredWeapons = 64;

  // Declares what the owner may write (the server refuses the rest).
  CombatController();

  // ---- Replicated (read: everyone, write: owner) ----
  eng::NetworkVariable<bool> NV_CombatMode{this, false, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Owner};
  // Id of the selected weapon; -1: bare hands.
  eng::NetworkVariable<std::int32_t> NV_WeaponSelected{this, -1, eng::NetworkReadPermission::Everyone,
                                                       eng::NetworkWritePermission::Owner};
  // Unit direction from the weapon pivot to the aimed point, smoothed (the movement
  // controller writes it every frame while aiming; only the newest value of a tick goes out).
  eng::NetworkVariable<eng::Vec3> NV_AimingDirection{this, eng::Vec3::Zero(), eng::NetworkReadPermission::Everyone,
                                                     eng::NetworkWritePermission::Owner,
                                                     eng::NetworkSendMode::LatestPerTick};
  // Where the latest shot landed: every change plays one shot on every peer.
  eng::NetworkVariable<eng::Vec3> NV_FirePoint{this, eng::Vec3::Zero(), eng::NetworkReadPermission::Everyone,
                                               eng::NetworkWritePermission::Owner};
  // The point the owner's camera looks at.
  eng::NetworkVariable<eng::Vec3> NV_LookingAt{this, eng::Vec3::Zero(), eng::NetworkReadPermission::Everyone,
                                               eng::NetworkWritePermission::Owner,
                                               eng::NetworkSendMode::LatestPerTick};
  // The weapon's model exists in the right hand.
  eng::NetworkVariable<bool> NV_WeaponSpawned{this, false, eng::NetworkReadPermission::Everyone,
                                              eng::NetworkWritePermission::Owner};
  // A reload animation runs.
  eng::NetworkVariable<bool> NV_Realoading{this, false, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Owner};

  // ---- Local state ----
  // Ids of the weapons the player owns (loaded and stored as the weapon wheel's rules say).
  std::set<int> weaponsPlayerHave;
  // Set on the character's template. The weapon pivot (weaponPivo: it holds the weapon while
  // aiming; CombatAiming names its getter WeaponPivo) sits under SpinePivo, which turns to
  // the aim direction.
  eng::Ref<eng::Transform> weaponPivo, spine03, SpinePivo, RightHand, Neck;
  // The selected weapon's record, or none.
  const Weapon* weaponSelected = nullptr;
  bool WithdrawingOrStoring = false;  // a withdraw or store animation runs
  bool startingToAim = false;         // the weapon is still moving between hand and pivot
  int AmmoLeft = 0;                   // bullets in the clip of the selected weapon
  std::array<int, kAmmoTypeCount> ammo{};  // the reserve of each AmmoType
  // The local, smoothed copies of NV_LookingAt and NV_AimingDirection.
  eng::Vec3 LookingAt, aimingDirection;
  // Set when a switch from one weapon to another begins, cleared with bare hands.
  bool WithWeapon = false;
  eng::Ref<eng::GameObject> weaponVisual;
  eng::Ref<eng::Transform> LeftArmPoint, RightArmPoint;
  eng::Vec3 WeaponPositionInRightHand;
  eng::Quat WeaponRotationInRightHand;
  eng::Ref<game::EntityController> e;
  std::vector<eng::RoutineHandle> transitions;  // hand/pivot moves, stopped together
  float cooldown = 0;  // seconds before the next shot
  Weight HeadWeight{*this}, LeftArmWeight{*this}, RightArmWeight{*this};

  // ---- Operations (on the local player's own character) ----
  virtual bool CombatMode() const { return NV_CombatMode.Value(); }
  virtual int WeaponSelected() const { return NV_WeaponSelected.Value(); }
  // Selects weapon `value` or puts the weapon away (-1).
  virtual void ChangeWeapon(int value);
  // Toggles combat mode.
  virtual void Aim();
  // One shot at `point`; `hitbox` may be none.
  void Fire(Hitbox* hitbox, eng::Vec3 point) override;
  // Starts a reload if one is possible.
  virtual void Reload();
  // Stores the owned weapons and the reserves (role-play mode only).
  void Save();
  // The reserve of a kind of ammunition (0 for a kind out of range).
  int Reserve(AmmoType type) const;
  // Whether a weapon may be drawn now: the character stands on foot, alive, unprotected.
  bool MayHoldWeapon() const;

  // ---- Purchases (the weapon dealer), on the local player's own character ----
  // Owned weapons and reserves are the player's device's data (stored in role-play mode), so
  // these run where that data lives: on the owner of the player's own character. Each
  // refuses what it cannot do (returns false and changes nothing), so a shop asks first and
  // takes the money only after: `Owns`, `IsWeapon`, `IsAmmoType`, then `AddWeapon` /
  // `AddAmmo`, which store the result at once.
  bool Owns(int weaponId) const { return weaponsPlayerHave.contains(weaponId); }
  bool IsWeapon(int weaponId) const;
  static bool IsAmmoType(AmmoType type) { return static_cast<int>(type) >= 0 && static_cast<int>(type) < kAmmoTypeCount; }
  // Adds weapon `weaponId` to the owned weapons: false for an id outside the catalogue, one
  // already owned, or a character that is not the local player's own.
  bool AddWeapon(int weaponId);
  // Adds `amount` (> 0) bullets to the reserve of `type` (held at kMaxStoredReserve): false
  // for a kind out of range, an amount of 0 or less, or a character that is not the local
  // player's own.
  bool AddAmmo(AmmoType type, int amount);
  // The local player's own combat, or none (no character yet).
  static CombatController* OfLocalPlayer();

  // ---- Hooks the weapon clips call ----
  void SpawnWeaponVisual();
  void DestroyWeaponVisual();
  void FinishWithdrawing() { WithdrawingOrStoring = false; }
  void SetLeftHandIKTo1(float delay) { LeftArmWeight.SetWeight(1, 2 * delay); }
  void SetLeftHandIKTo0(float delay) { LeftArmWeight.SetWeight(0, delay); }

  // ---- CombatAiming ----
  eng::Transform* WeaponPivo() const override { return weaponPivo.Get(); }
  eng::Vec3 AimingDirection() const override { return NV_AimingDirection.Value(); }
  void SetAimingDirection(eng::Vec3 direction) override;
  float YRotationOffset() const override;

  // ---- On the server: the shots it has accepted from this character ----
  // Takes one shot from the budget of the selected weapon (a fire rate's worth of time per
  // shot, a few shots ahead for what the network bunches up); false when the shooter is
  // firing faster than its weapon can.
  bool TakeServerShot(double now, float fireRate);
  static constexpr float kShotBurst = 3;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnAnimationEvent(eng::Animator& animator, const eng::AnimationEventInfo& info) override;
  void OnAnimatorIK(eng::Animator& animator, int layer) override;

 private:
  const WeaponCatalogue* Catalogue() const;
  eng::Animator* CharacterAnimator() const;
  HumanStates State() const;
  bool Protected() const;
  bool IsOwnPlayer() const;

  // Stored weapons and reserves.
  void Load();
  void FillClip();
  void ReturnClip();

  // Change handlers (every peer).
  void OnWeaponSelectedChanged(int last, int value);
  eng::Routine WeaponSelectedRoutine(int last, int value);
  void OnWeaponSpawnedChanged(bool spawned);
  void OnCombatModeChanged(bool on);
  void OnReloadingChanged(bool reloading);
  void OnFirePointChanged(eng::Vec3 point);
  void OnStateChanged(HumanStates state);
  void InstallAnimations();
  void ResetPose();
  void BlendCopy(eng::Vec3& copy, eng::Vec3 from, eng::Vec3 to);

  eng::Routine SwitchRoutine(int value);
  eng::Routine ReloadRoutine();
  eng::Routine MoveVisual(bool toPivot, float delay);
  eng::Routine BlendRoutine(eng::Vec3* copy, eng::Vec3 from, eng::Vec3 to);
  eng::Routine ShotRoutine(eng::Vec3 point);
  // The component the selection and switch routines run on (the entity controller).
  eng::Component& RoutineHost();
  void PlayLayerState(int layer, const char* state, float normalizedTime);
  float CurrentStateLength(int layer, float fallback) const;

  std::vector<std::function<void()>> unsubscribe_;
  eng::RoutineHandle switch_, selection_;
  bool started_ = false;
  // Server side: the shot budget.
  double shotTokens_ = kShotBurst;
  double shotTime_ = -1;
};

}  // namespace game
