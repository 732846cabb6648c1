/*
 * Keeps a networked character's health, phone pose and nearby vehicles in step between its owner
 * and the other copies. Damage arrives at the server handler, is broadcast, and is subtracted only
 * by the owner, whose write to NV_Health then replicates. The phone follows both the replicated
 * flag and the state machine, and either one restarts a single layer ramp. Nearby vehicles are
 * held in two lists, one of handles and one of event subscriptions, which are changed together.
 * Awake must fetch the components before Start subscribes to them, and OnDestroy undoes those
 * subscriptions.
 */
#include "game/Entities/EntityController.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/Validation.h"
#include "game/Canvas/CanvasController.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/CombatRules.h"
#include "game/Combat/SafeZone.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Entities/Human/Player/PropHolder.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Misc/CameraConfig.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {
// Animator layer that holds the phone.
constexpr int kPhoneLayer = 2;
}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------------------

EntityController::EntityController() {
  Name.Validate(eng::net::PlainText<eng::FixedString32>());
  HoldingPhone.Validate(eng::net::AnyValue<bool>());
  PassiveMode.Validate(eng::net::AnyValue<bool>());
  // The same 0..1 range that SetHealth clamps to and Revive stays within.
  NV_Health.Validate(eng::net::InRange(0.0f, 1.0f));
}

// A lookup may find nothing, so the methods below test each component handle before using it.
void EntityController::Awake() {
  eng::GameObject& go = GetGameObject();
  movementController = go.GetComponentInChildren<game::MovementController>(true);
  animator = go.GetComponentInChildren<eng::Animator>(true);
  riggingController = go.GetComponentInChildren<game::RiggingController>(true);
  ragdollController = go.GetComponentInChildren<game::RagdollController>(true);
  humanStateMachine = go.GetComponent<HumanStateMachineBase>();
  cameraConfig = go.GetComponentInChildren<game::CameraConfig>(true);
  audioSource = go.GetComponentInChildren<eng::AudioSource>(true);
  combatController = go.GetComponent<game::CombatController>();
  t = &GetTransform();
}

void EntityController::Start() {
  // The listener added next reports only later changes, so the current value is applied once by
  // hand. Otherwise a character that appears with the flag already set would not raise its phone.
  OnHoldingPhoneChanged(HoldingPhone.Value());
  holdingListener_ = HoldingPhone.OnValueChanged.Add([this](const bool&, const bool& now) { OnHoldingPhoneChanged(now); });
  if (HumanStateMachineBase* sm = HumanStateMachine())
    stateListener_ = sm->onStateChanged.Add([this](HumanStates s) { OnStateChangedForPhone(s); });
  if (SpawnManager* sm = SpawnManager::Singleton()) sm->allPlayers.emplace_back(&GetGameObject());
}

void EntityController::OnDestroy() {
  OnDestroyed.Raise();
  // The sweep also drops handles whose objects are already gone, not just this character's own
  // entry.
  if (SpawnManager* sm = SpawnManager::Singleton())
    std::erase_if(sm->allPlayers,
                  [this](const eng::Ref<eng::GameObject>& r) { return !r || r.Get() == &GetGameObject(); });
  // Vehicles outlive characters: leave no listener behind on them.
  for (NearEntry& entry : nearListeners_)
    if (Vehicle* v = entry.vehicle.Get()) v->OnDestroyed.Remove(entry.listener);
  nearListeners_.clear();
  HoldingPhone.OnValueChanged.Remove(holdingListener_);
  if (HumanStateMachineBase* sm = HumanStateMachine()) sm->onStateChanged.Remove(stateListener_);
}

// Root motion is applied after the human has handled the change, so these animator settings win
// over anything set there.
void EntityController::OnGainedOwnership() {
  if (game::Human* h = human.Get()) h->OnGainedOwnership();
  ApplyRootMotion();
}

void EntityController::OnLostOwnership() {
  if (game::Human* h = human.Get()) h->OnLostOwnership();
  ApplyRootMotion();
}

void EntityController::Update() {
  if (!IsOwner()) return;
  // onSafeZone still holds the previous frame's result here, because it is recomputed further
  // down; a weapon is therefore put away one frame after the zone is entered. The inner checks
  // keep Aim and ChangeWeapon from being called again once combat mode is off and the selection is
  // -1.
  if (PassiveMode.Value() || invincible || onSafeZone || immortal) {
    if (game::CombatController* combat = CombatController()) {
      if (combat->CombatMode()) combat->Aim();
      if (combat->WeaponSelected() != -1) combat->ChangeWeapon(-1);
    }
  }
  // Stops at zero: with 0.01 s left and a 0.016 s frame the result is 0, not -0.006.
  cooldown = std::max(0.0f, cooldown - GetRuntime().Time().DeltaTime());
  onSafeZone = SafeZone::Contains(GetTransform().Position());
  // Ownership alone is not enough to drive the HUD; only the local player's character may switch
  // the warning. SetActive is called just when the shown state differs.
  if (IsLocalPlayerCharacter())
    if (game::CanvasController* canvas = CanvasController::Instance())
      if (eng::GameObject* warning = canvas->safezoneWarning.Get(); warning && warning->ActiveSelf() != onSafeZone)
        warning->SetActive(onSafeZone);
}

void EntityController::OnCollisionEnter(const eng::Collision& collision) {
  if (willFall) OnCollision.Raise(collision);
}

bool EntityController::IsLocalPlayerCharacter() const {
  const Player* owner = Player::Owner();
  return owner && owner->EntityController() == this;
}

// ---- Health and damage ---------------------------------------------------------------------------

bool EntityController::IsDead() const {
  // Death is the state machine's state, not zero health, so a character at 0 that has not yet
  // changed state is still not dead here. Without a state machine the answer is false.
  const HumanStateMachineBase* sm = HumanStateMachine();
  return sm && sm->CurrentState() == HumanStates::Dead;
}

void EntityController::SetHealth(float value) {
  if (std::isnan(value) || IsDead()) return;
  NV_Health = eng::Clamp01(value);
}

// Writes the variable directly because SetHealth drops every value while the state is Dead. The
// state itself is not changed here.
void EntityController::Revive() { NV_Health = 1.0f; }

void EntityController::OnApplyDamageServer(float amount, eng::RpcParams params) {
  // RefuseDamage gives an empty text for acceptable damage and otherwise the reason, which is
  // logged.
  if (const std::string_view why = RefuseDamage(*this, params.SenderClientId, amount); !why.empty()) {
    eng::Log::Error("{}: refused damage {} from client {}: {}", GetGameObject().Name(), amount, params.SenderClientId,
                    why);
    return;
  }
  // The server does not change the health itself: the owner holds the write permission, so the
  // amount has to reach the owner's copy.
  ApplyDamageClientRpc(amount);
}

void EntityController::OnApplyDamageClient(float amount) {
  if (!IsOwner()) return;
  // The amount is subtracted below, so a negative one would heal: -50 would add 0.5.
  if (!std::isfinite(amount) || amount < 0) return;  // an honest server never sends these
  // Protection is judged on the owner because only the owner's Update keeps onSafeZone current.
  if (invincible || onSafeZone || immortal || PassiveMode.Value()) return;
  // An amount of 30 at health 0.8 leaves 0.5; a larger hit than the remaining health ends at 0
  // through the clamp.
  SetHealth(Health() - amount / 100.0f);
}

// ---- Phone -------------------------------------------------------------------------------------

void EntityController::OnHoldingPhoneChanged(bool holding) {
  const HumanStateMachineBase* sm = HumanStateMachine();
  // A change outside Default is not lost. If the flag is set, OnStateChangedForPhone raises the
  // phone on the return to Default; if it is cleared, the layer was already sent towards 0 when
  // Default was left.
  if (!sm || sm->CurrentState() != HumanStates::Default) return;
  RestartPhoneLayer(holding ? 1.0f : 0.0f);
}

void EntityController::OnStateChangedForPhone(HumanStates state) {
  if (!HoldingPhone.Value()) return;
  RestartPhoneLayer(state == HumanStates::Default ? 1.0f : 0.0f);
}

// The old prop goes first, because the new ramp overwrites the phone handle and the old object
// would stay in the hand. The old ramp is stopped so that two routines never write the same layer;
// the new one starts from the weight reached so far, which avoids a jump.
void EntityController::RestartPhoneLayer(float target) {
  if (eng::GameObject* held = phone.Get()) GetRuntime().Destroy(held);
  phone.Reset();
  if (c) StopRoutine(c);
  c = StartRoutine(SetPhoneLayerWeight(target));
}

eng::Routine EntityController::SetPhoneLayerWeight(float value) {
  eng::Ref<eng::Animator> anim = animator;
  // Tested again at every step, since the animator can disappear while the routine is suspended.
  // Layer index 2 needs at least three layers.
  auto hasLayer = [&anim] { return anim && anim->LayerCount() > kPhoneLayer; };
  const float start = hasLayer() ? anim->GetLayerWeight(kPhoneLayer) : 0.0f;
  // Only raising the phone creates a prop. A missing prop or hand is logged, and the arm still
  // ramps without a phone.
  if (value > 0) {
    const PropHolder* holder = PropHolder::Instance();
    game::RiggingController* rig = RiggingController();
    eng::Transform* hand = rig ? rig->LeftHand.Get() : nullptr;
    if (!holder || holder->props.empty()) {
      eng::Log::Error("{}: no phone prop to hold", GetGameObject().Name());
    } else if (!hand) {
      eng::Log::Error("{}: no left hand to hold the phone in", GetGameObject().Name());
    } else {
      const Prop& prop = holder->props.front();
      if (eng::GameObject* visual = GetRuntime().Instantiate(prop.propVisual, {}, {}, hand)) {
        // Scale, position and rotation are local to the hand, so the phone follows it.
        eng::Transform& pt = visual->GetTransform();
        pt.SetLocalScale(eng::Vec3(100, 100, 100));
        pt.SetLocalPosition(prop.positionOffset);
        pt.SetLocalEulerAngles(prop.rotationOffset);
        phone = visual;
      }
    }
  }
  float progress = 0;
  const float step = GetRuntime().Time().FixedDeltaTime();
  // Each physics step adds twice its length: a 0.02 s step adds 0.04, so about 25 steps make half
  // a second. From a start of 0.25 to a target of 1, progress 0.5 gives 0.625. Clamping makes the
  // last write land on the target even when progress overshoots 1.
  do {
    progress += 2.0f * step;
    if (hasLayer()) anim->SetLayerWeight(kPhoneLayer, start + eng::Clamp01(progress) * (value - start));
    co_await eng::NextPhysicsStep();
  } while (progress < 1.0f);
}

// ---- Vehicles near the character ---------------------------------------------------------------

Vehicle* EntityController::NearestVehicle() const {
  Vehicle* best = nullptr;
  float bestDistance = 0;
  const eng::Vec3 p = GetTransform().Position();
  for (const auto& ref : vehiclesNear) {
    Vehicle* v = ref.Get();
    // A vehicle being torn down can still be listed, and must not be offered for boarding. With no
    // usable vehicle the result is null.
    if (!v || v->IsDestroying()) continue;
    const float d = eng::Vec3::Distance(v->GetTransform().Position(), p);
    if (!best || d < bestDistance) {
      best = v;
      bestDistance = d;
    }
  }
  return best;
}

// The handle and the subscription are checked separately, so a repeated call duplicates neither,
// though it raises OnVehicleNear(true) again.
void EntityController::AddVehicleNear(Vehicle& vehicle) {
  if (std::none_of(vehiclesNear.begin(), vehiclesNear.end(), [&](const eng::Ref<Vehicle>& r) { return r.Get() == &vehicle; }))
    vehiclesNear.emplace_back(&vehicle);
  OnVehicleNear.Raise(true);
  const bool subscribed = std::any_of(nearListeners_.begin(), nearListeners_.end(),
                                      [&](const NearEntry& e) { return e.vehicle.Get() == &vehicle; });
  if (!subscribed)
    nearListeners_.push_back({&vehicle, vehicle.OnDestroyed.Add([this](Vehicle* v) { OnVehicleNearDestroyed(v); })});
}

void EntityController::RemoveVehicleNear(Vehicle& vehicle) {
  std::erase_if(vehiclesNear, [&](const eng::Ref<Vehicle>& r) { return !r || r.Get() == &vehicle; });
  // False means that no vehicle is left: with two nearby, removing one raises nothing.
  if (vehiclesNear.empty()) OnVehicleNear.Raise(false);
  Unsubscribe(&vehicle);
}

// Runs as a listener of the vehicle's own OnDestroyed, so the removal in Unsubscribe can happen
// while that event is being raised.
void EntityController::OnVehicleNearDestroyed(Vehicle* vehicle) {
  std::erase_if(vehiclesNear, [&](const eng::Ref<Vehicle>& r) { return !r || r.Get() == vehicle; });
  if (vehiclesNear.empty()) OnVehicleNear.Raise(false);
  Unsubscribe(vehicle);
}

void EntityController::Unsubscribe(Vehicle* vehicle) {
  for (auto it = nearListeners_.begin(); it != nearListeners_.end();) {
    Vehicle* v = it->vehicle.Get();
    // Entries of vanished vehicles are dropped too; their event went with them, so there is
    // nothing to remove the listener from.
    if (!v || v == vehicle) {
      if (v) v->OnDestroyed.Remove(it->listener);
      it = nearListeners_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Seats, doors, ragdoll, body ---------------------------------------------------------------

Seat* EntityController::TargetSeat() const { return targetSeat_.Get(); }
void EntityController::SetTargetSeat(Seat* seat) { targetSeat_ = seat; }

void EntityController::SetEnteringVehicle(bool value) {
  // Stored before the event is raised, so a listener that asks EnteringVehicle() sees the new
  // value.
  enteringVehicle_ = value;
  OnEnteringVehicleChanged.Raise(value);
}

void EntityController::OpenDoor(float delay) {
  // The seat being climbed into counts before the climb-in's state has come round.
  if (Seat* seat = currentSeat ? currentSeat.Get() : TargetSeat())
    if (Door* door = seat->GetDoor()) door->OpenDoor(delay);
}

// Picks the seat as OpenDoor does, the current one before the target; with no seat or no door it
// does nothing.
void EntityController::CloseDoor(float delay) {
  if (Seat* seat = currentSeat ? currentSeat.Get() : TargetSeat())
    if (Door* door = seat->GetDoor()) door->CloseDoor(delay);
}

void EntityController::ActivateRagdoll() {
  // The vehicle's velocity is handed over before the state changes, and on every copy that runs
  // this, while only the owner makes the transition. Without a current seat the ragdoll keeps the
  // velocity it had.
  if (Seat* seat = currentSeat.Get())
    if (Vehicle* v = seat->GetVehicle())
      if (game::RagdollController* ragdoll = RagdollController()) ragdoll->velocity = v->BodyVelocity();
  if (IsOwner())
    if (HumanStateMachineBase* sm = HumanStateMachine()) sm->TransitionToState(HumanStates::Ragdolling);
}

void EntityController::SetCollidersActive(bool active) {
  // Switches the whole movement component on or off; no collider is touched individually here.
  if (game::MovementController* mc = MovementController()) mc->SetEnabled(active);
}

void EntityController::ApplyRootMotion() {
  if (eng::Animator* a = Animator()) {
    a->SetApplyRootMotion(true);
    a->SetCullingMode(eng::AnimatorCullingMode::CullUpdateTransforms);
  }
}

}  // namespace game
