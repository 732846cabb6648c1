// Combat: selection, aiming, shots, reloads, the stored weapons and reserves, and what the
// human states do to the weapon. The weapon's model, its moves between hand and pivot, the
// inverse kinematics and the shot effects are in CombatControllerPose.cpp.
#include "game/Combat/CombatController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/UiWorld.h"
#include "game/Combat/Hitbox.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/EmoteSystem/EmoteController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Misc/CameraBrain.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

namespace {

// An aim point lies at most the camera's reach (plus the camera's distance behind the
// character) from a character inside the world: the world's box grown by this much.
constexpr float kAimPointMargin = CameraBrain::kAimMaxDistance + 50.0f;
// How long a weapon switch waits for the store animation before it gives up.
constexpr float kSwitchTimeout = 5.0f;

// Validator for both replicated points. The world's bounds are read at each check, so they follow
// the current network manager; without one a fixed box of 50000 each way applies.
bool AimPoint(const eng::Vec3& p) {
  if (!eng::net::IsFinite(p)) return false;
  const eng::NetworkManager* net = eng::NetworkManager::Current();
  const eng::Vec3 grow{kAimPointMargin, kAimPointMargin, kAimPointMargin};
  const eng::Vec3 lo = net ? net->WorldMin - grow : eng::Vec3(-50000, -50000, -50000);
  const eng::Vec3 hi = net ? net->WorldMax + grow : eng::Vec3(50000, 50000, 50000);
  return eng::net::InsideBox(lo, hi)(p);
}

// Builds the names of stored settings, with the mode's name last so that each mode has its own
// data: name "Ammo" and index 1 give "Ammo1" plus the mode. Changing the spelling would cut
// players off from what they have saved.
std::string Key(std::string_view name, GameMode mode) { return std::string(name) + std::string(GameModeName(mode)); }
std::string Key(std::string_view name, int i, GameMode mode) {
  return std::string(name) + std::to_string(i) + std::string(GameModeName(mode));
}

}  // namespace

CombatController::CombatController() {
  NV_CombatMode.Validate(eng::net::AnyValue<bool>());
  // The catalogue is looked up when a value is checked, not when the validator is set. While there
  // is none, -1 (no weapon) is the one value accepted.
  NV_WeaponSelected.Validate([this](const std::int32_t& v) {
    const WeaponCatalogue* c = Catalogue();
    return v == -1 || (c && v >= 0 && v < c->Count());
  });
  // A blend of unit vectors: finite and at most one long.
  NV_AimingDirection.Validate(
      [](const eng::Vec3& d) { return eng::net::IsFinite(d) && d.SqrMagnitude() <= 1.0001f; });
  NV_FirePoint.Validate(AimPoint);
  NV_LookingAt.Validate(AimPoint);
  NV_WeaponSpawned.Validate(eng::net::AnyValue<bool>());
  NV_Realoading.Validate(eng::net::AnyValue<bool>());
}

// ---- Lookups -----------------------------------------------------------------------------------

const WeaponCatalogue* CombatController::Catalogue() const { return WeaponCatalogue::Of(GetRuntime()); }

// The entity's animator comes first, then one on this object; the result may be null, and callers
// check for that.
eng::Animator* CombatController::CharacterAnimator() const {
  if (EntityController* c = e.Get())
    if (eng::Animator* a = c->Animator()) return a;
  return GetComponent<eng::Animator>();
}

// A character without an entity or a state machine counts as Default, so it may still draw and
// fire.
HumanStates CombatController::State() const {
  const EntityController* c = e.Get();
  const HumanStateMachineBase* sm = c ? c->HumanStateMachine() : nullptr;
  return sm ? sm->CurrentState() : HumanStates::Default;
}

bool CombatController::Protected() const {
  const EntityController* c = e.Get();
  return c && (c->PassiveMode.Value() || c->invincible || c->onSafeZone || c->immortal);
}

bool CombatController::MayHoldWeapon() const {
  const EntityController* c = e.Get();
  if (c && c->Health() <= 0) return false;
  return State() == HumanStates::Default && !Protected();
}

// Narrower than IsOwner(): stored data and purchases ask for this, while the clip, selection and
// shots ask for ownership alone.
bool CombatController::IsOwnPlayer() const { return IsOwner() && IsLocalPlayer(); }

// A type outside the list, Length included, reads as an empty reserve.
int CombatController::Reserve(AmmoType type) const {
  const int t = static_cast<int>(type);
  return t >= 0 && t < kAmmoTypeCount ? ammo[static_cast<std::size_t>(t)] : 0;
}

float CombatController::YRotationOffset() const { return weaponSelected ? weaponSelected->YRotationOffset : 0.0f; }

// Switch and selection routines run on the entity while it is active and enabled, and on this
// component otherwise. They are therefore kept as handles and stopped through this host.
eng::Component& CombatController::RoutineHost() {
  if (EntityController* c = e.Get(); c && c->IsActiveAndEnabled()) return *c;
  return *this;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void CombatController::Awake() {
  // An entity assigned beforehand is kept. The reserves stay at zero until Start() loads them,
  // which it does for the local player's own character alone.
  if (!e) e = GetComponent<EntityController>();
  ammo.fill(0);
}

void CombatController::Start() {
  started_ = true;
  if (IsOwnPlayer()) Load();
  // Subscribes and records the matching removal in one step, so OnDestroy() can undo each
  // subscription. New listeners should go through here as well, since the handlers capture this.
  auto listen = [this](auto& variable, auto handler) {
    const eng::ListenerId id = variable.OnValueChanged.Add(std::move(handler));
    unsubscribe_.push_back([&variable, id] { variable.OnValueChanged.Remove(id); });
  };
  listen(NV_CombatMode, [this](const bool&, const bool& on) { OnCombatModeChanged(on); });
  listen(NV_WeaponSelected,
         [this](const std::int32_t& last, const std::int32_t& now) { OnWeaponSelectedChanged(last, now); });
  listen(NV_WeaponSpawned, [this](const bool&, const bool& now) { OnWeaponSpawnedChanged(now); });
  listen(NV_Realoading, [this](const bool&, const bool& now) { OnReloadingChanged(now); });
  listen(NV_FirePoint, [this](const eng::Vec3&, const eng::Vec3& now) { OnFirePointChanged(now); });
  listen(NV_LookingAt, [this](const eng::Vec3& last, const eng::Vec3& now) { BlendCopy(LookingAt, last, now); });
  listen(NV_AimingDirection,
         [this](const eng::Vec3& last, const eng::Vec3& now) { BlendCopy(aimingDirection, last, now); });
  if (EntityController* c = e.Get())
    if (HumanStateMachineBase* sm = c->HumanStateMachine()) {
      const eng::ListenerId id = sm->onStateChanged.Add([this](HumanStates s) { OnStateChanged(s); });
      eng::Ref<EntityController> owner = c;
      // Holds a reference to the entity and looks its state machine up again at removal, because
      // either may be gone before this component is.
      unsubscribe_.push_back([owner, id] {
        if (EntityController* ec = owner.Get())
          if (HumanStateMachineBase* m = ec->HumanStateMachine()) m->onStateChanged.Remove(id);
      });
    }
  // The current values are copied straight in; blending starts with the first change after this.
  LookingAt = NV_LookingAt.Value();
  aimingDirection = NV_AimingDirection.Value();

  // A peer that joins while the weapon is out sees it in the hand at once. The selection is
  // checked against the catalogue: -1 (while the weapon is being put away, or after the
  // owner's combat was switched off) or a number past the catalogue selects nothing.
  if (NV_WeaponSpawned.Value()) {
    const WeaponCatalogue* c = Catalogue();
    weaponSelected = c ? c->GetWeaponById(NV_WeaponSelected.Value()) : nullptr;
    if (weaponSelected) {
      if (State() == HumanStates::Default) InstallAnimations();
      if (eng::Transform* pivot = weaponPivo.Get()) pivot->SetLocalPosition(weaponSelected->position);
      if (auto* layers = GetComponent<AnimatorController>()) layers->SetLayer(kWeaponLayer, 0);
      // Normalized time 1 jumps to the end of the clip, so the arms are already in the holding
      // pose.
      PlayLayerState(kWeaponLayer, "Withdraw", 1);
    }
  }
  // Listeners hear about later changes, so the handlers are called once by hand to bring this copy
  // in line with the values it started with.
  OnWeaponSpawnedChanged(NV_WeaponSpawned.Value());
  OnCombatModeChanged(NV_CombatMode.Value());
}

void CombatController::OnDisable() {
  if (!started_ || !IsSpawned() || !IsOwner()) return;
  // Must come before the selection is cleared: ReturnClip() needs weaponSelected to know which
  // reserve the bullets belong to, and the selection's change handler sets it to null.
  ReturnClip();
  NV_WeaponSelected = -1;
}

void CombatController::OnDestroy() {
  for (auto& unsubscribe : unsubscribe_) unsubscribe();
  unsubscribe_.clear();
  if (eng::GameObject* visual = weaponVisual.Get()) GetRuntime().Destroy(visual);
}

// ---- Stored weapons and reserves ---------------------------------------------------------------

void CombatController::Load() {
  // Free mode grants the whole catalogue and a fixed reserve without reading storage. In the other
  // modes the default reserves are set before the device is looked up, so a process without one
  // still starts with ammunition.
  const WeaponCatalogue* catalogue = Catalogue();
  const GameMode mode = ServerInstanceManager::CurrentConfig().GameMode;
  weaponsPlayerHave.clear();
  if (mode == GameMode::FreeMode) {
    for (int i = 0; catalogue && i < catalogue->Count(); ++i) weaponsPlayerHave.insert(i);
    ammo.fill(kFreeModeReserve);
    return;
  }
  ammo.fill(kDefaultReserve);
  auto* device = GetRuntime().GetSubsystem<eng::Device>();
  if (!device) return;
  eng::StoredSettings& settings = device->Settings();
  // Stored data is checked like anything from outside: the count bounds the loop, ids outside
  // the catalogue are dropped, reserves are never negative.
  const int stored = settings.GetInt(Key("UnlockedWeaponsCount", mode), 0);
  const int count = std::clamp(stored, 0, kMaxStoredWeapons);
  if (count != stored) eng::Log::Error("combat: stored weapon count {} out of range; reading {}", stored, count);
  for (int i = 0; i < count; ++i) {
    const int id = settings.GetInt(Key("UnlockedWeapon", i, mode), 0);
    if (catalogue && catalogue->GetWeaponById(id))
      weaponsPlayerHave.insert(id);
    else
      eng::Log::Error("combat: stored weapon {} is not in the catalogue; dropped", id);
  }
  // A key that was never stored yields the default reserve, and a stored number is clamped to
  // 0..kMaxStoredReserve.
  for (int t = 0; t < kAmmoTypeCount; ++t)
    ammo[static_cast<std::size_t>(t)] =
        std::clamp(settings.GetInt(Key("Ammo", t, mode), kDefaultReserve), 0, kMaxStoredReserve);
}

void CombatController::Save() {
  // Writes in roleplay mode alone. Ids go to indices 0 to count - 1; when the list gets shorter,
  // older entries remain in storage past the count, where Load() does not read them.
  const GameMode mode = ServerInstanceManager::CurrentConfig().GameMode;
  if (mode != GameMode::RoleplayMode) return;
  auto* device = GetRuntime().GetSubsystem<eng::Device>();
  if (!device) return;
  eng::StoredSettings& settings = device->Settings();
  settings.SetInt(Key("UnlockedWeaponsCount", mode), static_cast<int>(weaponsPlayerHave.size()));
  int i = 0;
  for (int id : weaponsPlayerHave) settings.SetInt(Key("UnlockedWeapon", i++, mode), id);
  for (int t = 0; t < kAmmoTypeCount; ++t) settings.SetInt(Key("Ammo", t, mode), ammo[static_cast<std::size_t>(t)]);
}

void CombatController::FillClip() {
  if (!IsOwner() || !weaponSelected) return;
  // Moves bullets from reserve to clip and keeps their sum. With a clip size of 30, 10 loaded and
  // 50 in reserve, the reserve becomes 50 + 10 - 30 = 30 and the clip 30. With 5 in reserve, the
  // -15 is clamped to 0 and the clip gets 15. The old reserve is copied first because the clip's
  // sum still needs it.
  int& r = ammo[static_cast<std::size_t>(weaponSelected->ammoType)];
  if (r <= 0) return;
  const int c = weaponSelected->ClipSize;
  const int reserve = r;
  r = std::clamp(reserve + AmmoLeft - c, 0, reserve);
  AmmoLeft = std::min(c, AmmoLeft + reserve);
}

void CombatController::ReturnClip() {
  // Emptying the clip makes a second call harmless, which a weapon switch relies on:
  // ChangeWeapon() calls this and then runs again with -1. Bullets above kMaxStoredReserve are
  // dropped.
  if (!IsOwner() || !weaponSelected) return;
  int& r = ammo[static_cast<std::size_t>(weaponSelected->ammoType)];
  r = std::min(r + std::max(AmmoLeft, 0), kMaxStoredReserve);
  AmmoLeft = 0;
}

// ---- Purchases ---------------------------------------------------------------------------------

bool CombatController::IsWeapon(int weaponId) const {
  const WeaponCatalogue* c = Catalogue();
  return c && c->GetWeaponById(weaponId);
}

bool CombatController::AddWeapon(int weaponId) {
  // False means nothing was changed: not the local player's character, not a catalogue weapon, or
  // one already owned.
  if (!IsOwnPlayer() || !IsWeapon(weaponId) || Owns(weaponId)) return false;
  weaponsPlayerHave.insert(weaponId);
  Save();
  return true;
}

bool CombatController::AddAmmo(AmmoType type, int amount) {
  if (!IsOwnPlayer() || !IsAmmoType(type) || amount <= 0) return false;
  int& r = ammo[static_cast<std::size_t>(type)];
  // Added as 64-bit because the reserve plus a large amount could overflow an int before the cap
  // is applied.
  r = static_cast<int>(std::min<long long>(static_cast<long long>(r) + amount, kMaxStoredReserve));
  Save();
  return true;
}

CombatController* CombatController::OfLocalPlayer() {
  // Null whenever the player, its entity or the controller is missing, so callers must check the
  // result.
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  return e ? e->CombatController() : nullptr;
}

// ---- Selecting ---------------------------------------------------------------------------------

void CombatController::ChangeWeapon(int value) {
  if (!IsOwner()) return;
  // Refused while a weapon is being drawn or put away, aimed or reloaded, so none of these loses
  // its weapon halfway.
  if (WithdrawingOrStoring || NV_CombatMode.Value() || NV_Realoading.Value()) return;
  if (value < -1) return;
  if (value != -1) {
    const WeaponCatalogue* c = Catalogue();
    if (!c || !c->GetWeaponById(value) || !weaponsPlayerHave.contains(value)) return;
    // Only on foot, alive and unprotected (a switch that waited through a boarding or a
    // death ends here).
    if (!MayHoldWeapon()) return;
  }
  if (EntityController* c = e.Get())
    if (auto* emotes = c->GetComponent<EmoteController>()) emotes->SelectEmote(-1);
  // The bullets go back while weaponSelected still names the old weapon; after the selection
  // changes they would count towards the wrong reserve.
  if (weaponSelected) ReturnClip();
  // Putting away, or drawing with bare hands, changes the selection directly. Going from one
  // weapon to another needs the routine, which puts the first away before the second is drawn.
  if (value == -1 || !weaponSelected) {
    NV_WeaponSelected = value;
    if (value == -1) WithWeapon = false;
  } else {
    if (switch_) RoutineHost().StopRoutine(switch_);
    switch_ = RoutineHost().StartRoutine(SwitchRoutine(value));
  }
  // Loads whichever weapon weaponSelected names by now, and does nothing when it is null, as after
  // putting one away.
  FillClip();
  if (IsOwnPlayer()) Save();
}

eng::Routine CombatController::SwitchRoutine(int value) {
  // Clears WithWeapon, so the flag is set again right after: another weapon is on its way.
  ChangeWeapon(-1);
  WithWeapon = true;
  float waited = 0;
  while (WithdrawingOrStoring && waited < kSwitchTimeout) {
    co_await eng::NextPhysicsStep();
    waited += GetRuntime().Time().FixedDeltaTime();
  }
  // By now weaponSelected is null, so this call takes the direct branch and starts no further
  // switch. If the wait timed out, WithdrawingOrStoring is still set and the call is refused.
  ChangeWeapon(value);
}

void CombatController::OnWeaponSelectedChanged(int last, int value) {
  // The handle is kept so that OnStateChanged() can end a draw that is still running.
  selection_ = RoutineHost().StartRoutine(WeaponSelectedRoutine(last, value));
}

eng::Routine CombatController::WeaponSelectedRoutine(int last, int value) {
  // Cleared before anything else, so the old weapon cannot fire or reload while it is put away; it
  // stays null when the new value is -1.
  weaponSelected = nullptr;
  auto* layers = GetComponent<AnimatorController>();
  if (last >= 0 && layers) layers->SetLayer(kWeaponLayer, 0.2f);
  eng::Animator* animator = CharacterAnimator();
  const bool animated = animator && animator->LayerCount() > kWeaponLayer;
  if (value >= 0) {
    const WeaponCatalogue* c = Catalogue();
    weaponSelected = c ? c->GetWeaponById(value) : nullptr;
    if (!weaponSelected) co_return;  // a number past the catalogue selects nothing
    if (State() == HumanStates::Default) InstallAnimations();
    if (eng::Transform* pivot = weaponPivo.Get()) pivot->SetLocalPosition(weaponSelected->position);
    if (layers) layers->SetLayer(kWeaponLayer, 0.5f);
    PlayLayerState(kWeaponLayer, "Withdraw", 0);
    // Blocks aiming, reloading and another change until the wait below is over. Code that stops
    // this routine early has to clear the flag itself, as OnStateChanged() does.
    WithdrawingOrStoring = true;
    // Without a weapon layer no clip brings the weapon out: it comes out at once.
    if (!animated && IsOwner()) NV_WeaponSpawned = true;
    co_await eng::WaitForRealSeconds(CurrentStateLength(kWeaponLayer, 0.6f));
    WithdrawingOrStoring = false;
    co_return;
  }
  // With no visual there is nothing to put away: the flag is not raised, and a waiting switch goes
  // on at once.
  if (!weaponVisual) co_return;
  PlayLayerState(kWeaponLayer, "Store", 0);
  WithdrawingOrStoring = true;
  if (!animated && IsOwner()) NV_WeaponSpawned = false;
  co_await eng::WaitForRealSeconds(CurrentStateLength(kWeaponLayer, 0.6f));
  WithdrawingOrStoring = false;
  if (layers) layers->SetLayer(kBaseLayer, 0.5f);
  LeftArmWeight.SetWeight(0, 0.2f);
}

void CombatController::InstallAnimations() {
  // A weapon without its own set leaves the installed animations as they are.
  if (!weaponSelected || !weaponSelected->animations) return;
  auto* layers = GetComponent<AnimatorController>();
  if (!layers) return;
  // A copy per character: whatever is changed on the installed set stays with it.
  const auto& set = weaponSelected->animations;
  auto copy = std::make_shared<eng::AnimatorOverrideController>(set->Base(), set->Name());
  copy->ApplyOverrides(set->GetOverrides());
  layers->SetRuntimeAnimatorController(std::move(copy));
}

void CombatController::PlayLayerState(int layer, const char* state, float normalizedTime) {
  eng::Animator* a = CharacterAnimator();
  // Characters whose controller lacks the layer or the state are skipped, so callers can ask for
  // any pose. A normalizedTime of 0 plays from the start, 1 shows the end.
  if (!a || layer >= a->LayerCount() || !a->HasState(layer, eng::Animator::StringToHash(state))) return;
  a->Play(state, layer, normalizedTime);
}

float CombatController::CurrentStateLength(int layer, float fallback) const {
  const eng::Animator* a = CharacterAnimator();
  if (!a || layer >= a->LayerCount()) return fallback;
  const eng::AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(layer);
  // Zero, infinite or NaN lengths are replaced by the fallback, since the routines wait for this
  // many seconds while input is blocked.
  return info.valid && info.length > 0 && std::isfinite(info.length) ? info.length : fallback;
}

// ---- Aiming, shots, reloads --------------------------------------------------------------------

void CombatController::Aim() {
  if (!IsOwner()) return;
  if (WithdrawingOrStoring || !weaponSelected || NV_WeaponSelected.Value() < 0 || NV_Realoading.Value()) return;
  NV_CombatMode = !NV_CombatMode.Value();
}

void CombatController::SetAimingDirection(eng::Vec3 direction) {
  // Checks for finite numbers alone; the caller has to pass a vector at most one long, as the
  // variable's validator demands.
  if (IsOwner() && eng::net::IsFinite(direction)) NV_AimingDirection = direction;
}

void CombatController::Fire(Hitbox* hitbox, eng::Vec3 point) {
  if (!IsOwner() || !weaponSelected) return;
  // Tested before the cooldown, so pulling the trigger on an empty clip starts a reload straight
  // away.
  if (AmmoLeft <= 0) {
    Reload();
    return;
  }
  EntityController* self = e.Get();
  if ((self && self->invincible) || cooldown > 0 || startingToAim) return;
  if (State() != HumanStates::Default || (self && self->Health() <= 0)) return;
  if (!eng::net::IsFinite(point)) return;

  // A weapon with spread sends its shot a little off the crosshair: the same query as the
  // camera's, along the strayed direction.
  if (weaponSelected->spread > 0) {
    const CameraAim& aim = CameraBrain::Aim();
    const eng::Vec3 toPoint = point - aim.Origin;
    if (aim.PhysicsStep >= 0 && toPoint.SqrMagnitude() > 1e-6f) {
      eng::Random& rng = GetRuntime().Rng();
      const eng::Vec3 forward = toPoint.Normalized();
      // The cross product with up vanishes for a nearly vertical shot, so the right axis takes its
      // place there.
      const eng::Vec3 side = eng::Vec3::Cross(forward, std::fabs(forward.y) < 0.99f ? eng::Vec3::Up() : eng::Vec3::Right()).Normalized();
      // The square root spreads shots evenly over the disc instead of crowding its centre: with a
      // spread of 4 degrees, a random value of 0.25 strays 2 degrees rather than 1.
      const float angle = weaponSelected->spread * std::sqrt(rng.Value());
      const eng::Quat around = eng::Quat::AngleAxis(rng.Range(0.0f, 360.0f), forward);
      const eng::Vec3 strayed = eng::Quat::AngleAxis(angle, around * side) * forward;
      const eng::LayerMask mask = eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kHuman) &
                                  ~eng::Layers::Bit(eng::Layers::kVehicle);
      eng::RaycastHit hit;
      eng::PhysicsWorld* world = eng::PhysicsWorld::Of(GetRuntime());
      // The strayed ray decides anew what is hit; without this, a miss would still hurt whoever
      // was under the crosshair.
      hitbox = nullptr;
      if (world && world->Raycast(aim.Origin, strayed, hit, CameraBrain::kAimMaxDistance, mask,
                                  eng::QueryTriggerInteraction::Ignore)) {
        point = hit.Point;
        if (eng::GameObject* go = hit.Object()) hitbox = go->GetComponent<Hitbox>();
      } else {
        point = aim.Origin + strayed * CameraBrain::kAimMaxDistance;
      }
    }
  }

  AmmoLeft -= 1;
  if (hitbox) {
    EntityController* victim = hitbox->GetComponentInParent<EntityController>(true);
    if (victim && victim != self) {
      // The damage is the hitbox's multiplier times the weapon's: 2 on a 20-damage weapon asks for
      // 40. The shooter's own hitboxes are skipped above.
      victim->ApplyDamageServerRpc(hitbox->damageMultiplier * weaponSelected->damage);
      if (CameraBrain* camera = CameraBrain::Instance())
        if (eng::GameObject* indicator = camera->HitIndicator.Get()) indicator->SetActive(true);
    }
  }
  // fireRate is the number of seconds between shots, not shots per second: Update() counts the
  // cooldown down by frame time.
  cooldown = weaponSelected->fireRate;
  // A second shot at exactly the same point (the sky, standing still) would be no change, and
  // so no shot for the others: it lands a millimetre away instead.
  if (point == NV_FirePoint.Value()) point.y += 0.001f;
  NV_FirePoint = point;
}

void CombatController::Reload() {
  if (!IsOwner()) return;
  // Free mode refills the reserves at each reload request, so they never run dry there.
  if (ServerInstanceManager::CurrentConfig().GameMode == GameMode::FreeMode) ammo.fill(kFreeModeReserve);
  if (WithdrawingOrStoring || State() != HumanStates::Default || !weaponSelected || NV_Realoading.Value()) return;
  // Started on this component, so the StopAllRoutines() in OnStateChanged() ends a reload under
  // way.
  if (AmmoLeft != weaponSelected->ClipSize && Reserve(weaponSelected->ammoType) > 0) StartRoutine(ReloadRoutine());
}

eng::Routine CombatController::ReloadRoutine() {
  // Aiming ends first, and NV_Realoading then keeps Aim() from turning it on again. The bullets
  // move after the animation, so an interrupted reload leaves clip and reserve untouched.
  NV_CombatMode = false;
  NV_Realoading = true;
  co_await eng::WaitForRealSeconds(CurrentStateLength(kReloadLayer, 1.5f));
  NV_Realoading = false;
  FillClip();
  co_await eng::WaitForRealSeconds(0.5f);
}

void CombatController::Update() {
  const float dt = GetRuntime().Time().DeltaTime();
  if (weaponVisual && NV_CombatMode.Value()) {
    // The owner alone writes the point; other peers turn the body from the replicated direction.
    if (IsOwner()) NV_LookingAt = CameraBrain::LookingAtPoint();
    if (aimingDirection.SqrMagnitude() > 1e-8f) {
      if (eng::Transform* spine = SpinePivo.Get()) spine->SetRotation(eng::Quat::LookRotation(aimingDirection));
      if (eng::Transform* pivot = weaponPivo.Get()) {
        const eng::Vec3 forward = pivot->Forward();
        // Closes a fraction of the gap equal to the frame time: at 0.02 s, 2% of what is left.
        // Opposite directions can cancel out, hence the length test before normalizing.
        const eng::Vec3 to = forward + (aimingDirection.Normalized() - forward) * eng::Clamp01(dt);
        if (to.SqrMagnitude() > 1e-8f) pivot->SetForward(to.Normalized());
      }
    }
  }
  if (IsOwner() && eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::R) &&
      !eng::UiWorld::Of(GetRuntime()).WantsTextInput())
    Reload();
  // Runs with or without a weapon in hand, and stops at zero so that idle time does not build up
  // credit.
  cooldown = std::max(0.0f, cooldown - dt);
}

// ---- The human state -----------------------------------------------------------------------------

void CombatController::OnStateChanged(HumanStates s) {
  // A weapon switch or draw under way never outlives the state it began in.
  if (switch_) RoutineHost().StopRoutine(switch_);
  switch_ = {};
  if (selection_) {
    RoutineHost().StopRoutine(selection_);
    // A stopped routine never reaches its own reset, and a flag left set would block aiming,
    // reloading and switching.
    WithdrawingOrStoring = false;
  }
  selection_ = {};
  // Taken out of the hand on each change of state; the states that keep the weapon bring it back
  // below.
  if (IsOwner()) NV_WeaponSpawned = false;
  if (NV_WeaponSelected.Value() < 0 || !weaponSelected) return;
  // Falling down and getting up keep the selection, but aiming and reloading end. Any other state
  // leaves bare hands.
  const bool keeps = s == HumanStates::Default || s == HumanStates::Ragdolling || s == HumanStates::GettingUp;
  StopAllRoutines();
  transitions.clear();
  if (keeps) {
    if (IsOwner()) {
      NV_CombatMode = false;
      NV_Realoading = false;
      NV_WeaponSpawned = true;
    }
    // On foot again, the weapon goes straight to its holding pose and the method returns.
    // Ragdolling and getting up go on to ResetPose() with the weapon still selected.
    if (s == HumanStates::Default) {
      InstallAnimations();
      PlayLayerState(kWeaponLayer, "Withdraw", 1);
      PlayLayerState(kReloadLayer, "None", 1);
      if (auto* layers = GetComponent<AnimatorController>()) layers->SetLayer(kWeaponLayer, 0.5f);
      LeftArmWeight.SetWeight(1, 0.5f);
      WithdrawingOrStoring = false;
      return;
    }
  } else if (IsOwner()) {
    // Bare hands: the clip's bullets go back to their reserve first, so none of them moves
    // to another weapon's clip later.
    ReturnClip();
    NV_WeaponSelected = -1;
    NV_CombatMode = false;
    NV_Realoading = false;
    NV_WeaponSpawned = false;
    WithWeapon = false;
  }
  ResetPose();
}

void CombatController::ResetPose() {
  // Takes weapon and reload layers to their empty state and drops layer and arm weights to zero,
  // so that no holding pose acts on the body in the new state.
  PlayLayerState(kWeaponLayer, "None", 1);
  PlayLayerState(kReloadLayer, "None", 1);
  if (auto* layers = GetComponent<AnimatorController>()) {
    layers->SetLayerWeight(kAimLayer, 0);
    layers->SetLayerWeight(kReloadLayer, 0);
    layers->SetLayerWeight(kWeaponLayer, 0);
    layers->SetLayer(kBaseLayer, 0);
  }
  HeadWeight.SetWeight(0, 0);
  LeftArmWeight.SetWeight(0, 0);
  RightArmWeight.SetWeight(0, 0);
  WithdrawingOrStoring = false;
}

// ---- Server: the shot budget ---------------------------------------------------------------------

bool CombatController::TakeServerShot(double now, float fireRate) {
  // Token bucket: each shot costs one token, and one token returns every fireRate seconds, up to
  // kShotBurst. Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(fireRate > 0)) return false;
  // A negative time marks the first shot, which starts with a full bucket.
  if (shotTime_ < 0) {
    shotTime_ = now;
    shotTokens_ = kShotBurst;
  }
  // At a fireRate of 0.1, 0.05 s earns half a token. A clock that steps back earns nothing, and a
  // refused shot keeps what has been earned so far.
  shotTokens_ = std::min<double>(kShotBurst, shotTokens_ + std::max(0.0, now - shotTime_) / fireRate);
  shotTime_ = now;
  // The small tolerance admits a shot that arrives exactly on time when rounding leaves the sum
  // just under one.
  if (shotTokens_ < 1.0 - 1e-6) return false;
  shotTokens_ -= 1.0;
  return true;
}

}  // namespace game
