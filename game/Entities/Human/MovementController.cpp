/*
 * Moves a character by combining animation root motion, a physics body and its own ground probes.
 * On the owner, LateUpdate turns input into facing and two blend values, the animator plays the
 * matching walk, and its root motion comes back through MovementRootMotion as the body's
 * horizontal velocity. FixedUpdate then keeps the feet on the ground, decides when a fall starts,
 * and replicates the blends. Other peers don't simulate: they hold the body still and glide their
 * animator blends towards the replicated values. The body exists only while the component is
 * enabled, so disabling it hands movement over to animations or the ragdoll.
 */
#include "game/Entities/Human/MovementController.h"

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorHooks.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Combat/CombatController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CombatAiming.h"
#include "game/Entities/Human/Human.h"
#include "game/Entities/Human/MovementInput.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Misc/CameraBrain.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {

namespace {

// Hands the animator's root motion to the movement controller while it is on; otherwise
// moves the transform as the animator would (boarding, getting up and the like are moved by
// their animations).
class MovementRootMotion final : public eng::Component, public eng::AnimatorMoveReceiver {
 public:
  eng::Ref<MovementController> controller;

  void OnAnimatorMove(eng::Animator& animator) override {
    if (!animator.ApplyRootMotion()) return;
    MovementController* mc = controller.Get();
    // With the controller enabled, motion becomes a velocity so collisions and gravity still
    // apply. With it disabled there is no body to drive, so the animation's step is applied
    // straight to the transform.
    if (mc && mc->IsActiveAndEnabled()) {
      mc->ApplyRootMotion(animator.Velocity(), animator.DeltaRotation());
      return;
    }
    eng::Transform& t = animator.GetTransform();
    if (animator.DeltaPosition() != eng::Vec3{}) t.SetPosition(t.Position() + animator.DeltaPosition());
    if (!(animator.DeltaRotation() == eng::Quat::Identity())) t.SetRotation(t.Rotation() * animator.DeltaRotation());
  }
};

eng::Vec3 Horizontal(eng::Vec3 v) { return {v.x, 0, v.z}; }

float YawOf(const eng::Transform& t) { return t.Rotation().EulerAngles().y; }

}  // namespace

// ---- Helpers ---------------------------------------------------------------------------------

float MovementController::Interpolate(float value, float to, float sensitivity, float dt) {
  // Moves at a constant rate and lands exactly on the target. With sensitivity 5 and dt 0.02 the
  // step is 0.1: 0.5 towards 1 gives 0.6, and 0.95 gives 1, not 1.05.
  if (value == to) return value;
  const float step = sensitivity * dt;
  if (std::fabs(to - value) <= step) return to;
  return value + (to > value ? step : -step);
}

float MovementController::ForwardBlendFor(eng::Vec2 stick) {
  const float length = stick.Magnitude();
  if (length > 0.5f) return 1.0f;
  if (length > 0) return 0.5f;
  return 0.0f;
}

// In combat the body snaps to the direction at once, so aim isn't delayed. Otherwise the turn is
// limited per frame: a limit of 360 degrees per second would allow 7.2 degrees in 0.02 s.
void MovementController::LookAtDirection(eng::Vec3 direction, bool combatMode, float dt) {
  eng::Transform& t = GetTransform();
  float turn;
  if (combatMode) {
    turn = eng::Vec3::SignedAngle(t.Forward(), direction, eng::Vec3::Up());
  } else {
    const eng::Vec3 aimed = eng::Quat::AngleAxis(kFreeTurnOffsetDegrees, eng::Vec3::Up()) * direction;
    turn = eng::Vec3::SignedAngle(t.Forward(), aimed, eng::Vec3::Up());
    const float limit = kMaxTurnDegreesPerSecond * dt;
    turn = eng::Clamp(turn, -limit, limit);
  }
  // The rotation is rebuilt from yaw alone, which removes any pitch or roll left by an animation.
  t.SetRotation(eng::Quat::Euler(0, YawOf(t) + turn, 0));
}

MovementInput* MovementController::Input() const {
  EntityController* ec = e.Get();
  Human* h = ec ? ec->human.Get() : nullptr;
  return h && h->input ? h->input.get() : nullptr;
}

void MovementController::WriteAnimator(float x, float y) {
  EntityController* ec = e.Get();
  eng::Animator* a = ec ? ec->Animator() : nullptr;
  if (!a || !a->HasController()) return;
  a->SetFloat("XVelocity", x);
  a->SetFloat("YVelocity", y);
}

// ---- Body --------------------------------------------------------------------------------------

void MovementController::SetUpCapsule() {
  if (!coll) coll = GetComponent<eng::CapsuleCollider>();
  if (!coll) coll = &GetGameObject().AddComponent<eng::CapsuleCollider>();
  // The capsule starts at step height and ends at full height, so low obstacles pass beneath it
  // and the ground probes handle them. With height 1.8 and step 0.3 the centre is 1.05 and the
  // length 1.5, spanning 0.3 to 1.8.
  coll->SetCenter({0, height / 2 + maxStepHeight / 2, 0});
  coll->SetRadius(radius);
  coll->SetHeight(height - maxStepHeight);
}

void MovementController::CreateBody() {
  eng::Rigidbody* body = GetComponent<eng::Rigidbody>();
  if (!body) body = &GetGameObject().AddComponent<eng::Rigidbody>();
  body->SetMass(bodyMass);
  // Only the owner simulates the fall; OnGainedOwnership and OnLostOwnership switch this when
  // ownership moves.
  body->SetUseGravity(IsOwner());
  // Turning is done by setting the transform's rotation, so physics must not tip the character
  // over.
  body->SetConstraints(eng::kFreezeRotation);
  body->SetCenterOfMass({0, height / 2, 0});
  body->SetCollisionDetection(eng::CollisionDetectionMode::ContinuousDynamic);
  rb = body;
  if (coll) coll->SetEnabled(true);
}

void MovementController::DestroyBody() {
  if (eng::Rigidbody* body = rb.Get()) GetRuntime().Destroy(body);
  // Cleared at once, so code later in the same step, such as the check after GroundHandling, sees
  // that the body is gone.
  rb.Reset();
  if (coll) coll->SetEnabled(false);
}

MovementController::MovementController() {
  // Replicated blends outside this range are refused; FixedUpdate clamps to the same range, so the
  // owner's own writes pass.
  NV_XVelocity.Validate(eng::net::InRange(-kMaxBlend, kMaxBlend));
  NV_YVelocity.Validate(eng::net::InRange(-kMaxBlend, kMaxBlend));
  isFalling.Validate(eng::net::AnyValue<bool>());
}

void MovementController::Awake() {
  if (!e) e = GetComponent<EntityController>();
  SetUpCapsule();
  bool hasHook = false;
  // Hooks already on the object are pointed at this controller, and one is added only if there are
  // none, since two would apply the root motion twice.
  for (MovementRootMotion* hook : GetGameObject().GetComponents<MovementRootMotion>()) {
    hook->controller = this;
    hasHook = true;
  }
  if (!hasHook) GetGameObject().AddComponent<MovementRootMotion>().controller = this;
}

void MovementController::OnEnable() {
  // The first enable comes before Start and is skipped, because Start creates the body itself.
  // Later enables restore the body that OnDisable destroyed.
  if (Started()) CreateBody();
}

void MovementController::Start() {
  // A peer that joins late starts from the current replicated values, as no change event brings
  // them.
  XVelocity = NV_XVelocity.Value();
  YVelocity = NV_YVelocity.Value();
  WriteAnimator(XVelocity, YVelocity);
  EntityController* ec = e.Get();
  if (eng::Animator* a = ec ? ec->Animator() : nullptr; a && a->HasController()) a->SetBool("Falling", isFalling.Value());
  if (IsActiveAndEnabled()) CreateBody();
}

void MovementController::OnDisable() {
  // Zeroed so the walk doesn't go on playing while something else moves the character.
  WriteAnimator(0, 0);
  XVelocity = 0;
  YVelocity = 0;
  if (xGlide_) StopRoutine(xGlide_);
  if (yGlide_) StopRoutine(yGlide_);
  DestroyBody();
}

void MovementController::OnDestroy() { OnNetworkDespawn(); }

void MovementController::OnNetworkSpawn() {
  // A zero id means not registered, so a repeated spawn doesn't add a second listener. Despawn
  // sets the ids back to zero, which allows a later spawn to register again.
  if (fallingListener_ == 0)
    fallingListener_ = isFalling.OnValueChanged.Add([this](const bool&, const bool& now) {
      EntityController* ec = e.Get();
      if (eng::Animator* a = ec ? ec->Animator() : nullptr; a && a->HasController()) a->SetBool("Falling", now);
    });
  if (xListener_ == 0)
    xListener_ = NV_XVelocity.OnValueChanged.Add([this](const float& l, const float& c) { OnBlendChanged(true, l, c); });
  if (yListener_ == 0)
    yListener_ = NV_YVelocity.OnValueChanged.Add([this](const float& l, const float& c) { OnBlendChanged(false, l, c); });
}

void MovementController::OnNetworkDespawn() {
  isFalling.OnValueChanged.Remove(fallingListener_);
  NV_XVelocity.OnValueChanged.Remove(xListener_);
  NV_YVelocity.OnValueChanged.Remove(yListener_);
  fallingListener_ = xListener_ = yListener_ = 0;
}

void MovementController::OnGainedOwnership() {
  if (eng::Rigidbody* body = rb.Get()) body->SetUseGravity(true);
}

void MovementController::OnLostOwnership() {
  if (eng::Rigidbody* body = rb.Get()) body->SetUseGravity(false);
}

// ---- Replicated blends -------------------------------------------------------------------------

void MovementController::OnBlendChanged(bool x, float last, float curr) {
  if (IsOwner()) {
    (x ? XVelocity : YVelocity) = curr;
    return;
  }
  // A new value replaces the glide still running on that axis; two at once would overwrite each
  // other's result every frame. A disabled component takes the value directly.
  eng::RoutineHandle& glide = x ? xGlide_ : yGlide_;
  if (glide) StopRoutine(glide);
  glide = {};
  if (IsActiveAndEnabled())
    glide = StartRoutine(GlideBlend(x, last, curr));
  else
    (x ? XVelocity : YVelocity) = curr;
}

// Spreads one replicated change over about one network tick, which hides the steps between
// updates. At 30 ticks and 60 frames per second progress grows by 0.5 a frame, so a change from 0
// to 1 shows 0.5 and then 1. The clamp keeps a long frame from overshooting.
eng::Routine MovementController::GlideBlend(bool x, float last, float curr) {
  eng::NetworkManager* net = GetNetworkManager();
  const float rate = net ? static_cast<float>(net->TickRate()) : 30.0f;
  float progress = 0;
  while (progress < 1) {
    co_await eng::EndOfFrame();
    progress += GetRuntime().Time().DeltaTime() * rate;
    (x ? XVelocity : YVelocity) = last + eng::Clamp01(progress) * (curr - last);
  }
}

// ---- Placement ---------------------------------------------------------------------------------

void MovementController::OnSetPositionAndRotation(eng::Vec3 position, eng::Quat rotation) {
  GetTransform().SetPositionAndRotation(position, rotation);
}

// ---- Physics step ------------------------------------------------------------------------------

void MovementController::FixedUpdate() {
  if (!rb) {
    rb = GetComponent<eng::Rigidbody>();
    if (!rb) return;
  }
  if (!IsOwner()) {
    // Keeps physics from carrying a remote character away from its replicated place.
    rb->SetVelocity(eng::Vec3::Zero());
    rb->SetAngularVelocity(eng::Vec3::Zero());
    return;
  }
  // Runs before the blends are published, because it can start a ragdoll and so disable this
  // component and its body.
  GroundHandling();
  if (!IsActiveAndEnabled() || !rb) return;  // a fall into a ragdoll switched the body off
  NV_XVelocity = eng::Clamp(XVelocity, -kMaxBlend, kMaxBlend);
  NV_YVelocity = eng::Clamp(YVelocity, -kMaxBlend, kMaxBlend);
  if (EntityController* ec = e.Get()) ec->impactResistance = rb->Velocity().Magnitude();
}

void MovementController::LandOn(eng::Vec3 point) {
  rb->MovePosition(point);
  const eng::Vec3 v = rb->Velocity();
  // Cancels downward speed only. At mass 70 and a vertical speed of -3 the impulse is 210, which
  // brings the speed to 0; upward motion is left alone.
  if (v.y < 0) rb->AddForce(eng::Vec3::Up() * (rb->Mass() * -v.y), eng::ForceMode::Impulse);
}

// Probes down from step height above the feet. The short ray finds ground between the feet and one
// step up, puts the character on it and ends any fall. If it misses, the longer ray tells a stair
// from a ledge, and if that misses too the character goes limp.
void MovementController::GroundHandling() {
  eng::PhysicsWorld* world = eng::PhysicsWorld::Of(GetRuntime());
  if (!world) return;
  const eng::Transform& t = GetTransform();
  const eng::Vec3 feet = t.Position();
  const eng::Vec3 origin = feet + eng::Vec3::Up() * maxStepHeight;
  eng::RaycastHit hit;
  if (world->Raycast(origin, eng::Vec3::Down(), hit, maxStepHeight, layerToIgnore, eng::QueryTriggerInteraction::Ignore)) {
    LandOn(hit.Point);
    isFalling = false;
    return;
  }
  // A fall ends only through the short ray above, so the ledge push and the ragdoll change happen
  // once per fall and not every step.
  if (isFalling.Value()) return;
  if (world->Raycast(origin, eng::Vec3::Down(), hit, kFallProbeLength, layerToIgnore,
                     eng::QueryTriggerInteraction::Ignore)) {
    const float drop = eng::Vec3::Distance(feet, hit.Point);
    // With a step height of 0.3, a drop of 0.7 starts a fall and 0.4 is taken as a stair. Below
    // 0.3 nothing is done here and gravity closes the gap.
    if (drop > 2 * maxStepHeight) {
      rb->AddForce(t.Forward() * rb->Mass());  // off a ledge: carry on over it
      isFalling = true;
    } else if (drop >= maxStepHeight) {
      LandOn(hit.Point);  // down a stair
    }
    return;
  }
  // Nothing within reach below: a real drop.
  isFalling = true;
  EntityController* ec = e.Get();
  if (!ec) return;
  // Handed over before the state change, because the change may destroy the body that holds the
  // speed.
  if (RagdollController* ragdoll = ec->RagdollController()) ragdoll->velocity = rb->Velocity();
  if (HumanStateMachineBase* sm = ec->HumanStateMachine()) sm->TransitionToState(HumanStates::Ragdolling);
}

void MovementController::OnCollisionStay(const eng::Collision& collision) {
  if (!IsOwner() || !isFalling.Value() || !rb || collision.Contacts.empty()) return;
  // Falling along a wall: slide off it instead of sticking to it.
  const eng::Vec3 away = Horizontal(rb->Position() - collision.Contacts.front().Point).Normalized();
  // A contact straight above or below gives no horizontal direction to slide in.
  if (away == eng::Vec3::Zero()) return;
  rb->MovePosition(rb->Position() + away * radius);
}

void MovementController::ApplyRootMotion(eng::Vec3 worldVelocity, eng::Quat deltaRotation) {
  if (!IsOwner() || !rb) return;
  // The vertical speed is kept, so gravity isn't overwritten by the animation. During a fall the
  // horizontal speed is kept as well, and the character carries on over the edge.
  if (!isFalling.Value()) {
    const eng::Vec3 v = rb->Velocity();
    rb->SetVelocity({worldVelocity.x, v.y, worldVelocity.z});
  }
  if (!(deltaRotation == eng::Quat::Identity())) {
    eng::Transform& t = GetTransform();
    t.SetRotation(t.Rotation() * deltaRotation);
  }
}

// ---- Steering ----------------------------------------------------------------------------------

void MovementController::LateUpdate() {
  // Runs on every peer, before the owner check, because remote characters animate from their
  // glided blends. On the owner, the values steered below reach the animator in the next
  // LateUpdate.
  WriteAnimator(XVelocity, YVelocity);
  if (!IsOwner()) return;
  const MovementInput* input = Input();
  if (!input) return;
  const float dt = GetRuntime().Time().DeltaTime();
  EntityController* ec = e.Get();
  CombatController* combat = ec ? ec->CombatController() : nullptr;
  if (combat && combat->CombatMode())
    CombatSteering(*input, dt);
  else
    FreeSteering(*input, dt);
}

// The stick is relative to the view: its direction is turned by the yaw of lookingAt, so pushing
// straight forward walks where the player looks. The body turns towards the walking direction, so
// only the forward blend is driven and the sideways blend returns to 0.
void MovementController::FreeSteering(const MovementInput& input, float dt) {
  const eng::Vec3 look(input.lookingAt.x, 0, input.lookingAt.y);
  const float yaw = eng::Vec3::SignedAngle(eng::Vec3::Forward(), look, eng::Vec3::Up());
  const eng::Vec3 walk =
      (eng::Quat::AngleAxis(yaw, eng::Vec3::Up()) * eng::Vec3(input.walkDirection.x, 0, input.walkDirection.y))
          .Normalized();
  LookAtDirection(walk, false, dt);
  YVelocity = Interpolate(YVelocity, ForwardBlendFor(input.walkDirection), kBlendSensitivity, dt);
  XVelocity = Interpolate(XVelocity, 0, kBlendSensitivity, dt);
}

void MovementController::CombatSteering(const MovementInput& input, float dt) {
  EntityController* ec = e.Get();
  // Not every combat controller can aim; without aiming the offset stays 0 and the body faces the
  // look direction.
  auto* aiming = ec ? dynamic_cast<CombatAiming*>(ec->CombatController()) : nullptr;
  float yawOffset = 0;
  if (aiming) {
    if (eng::Transform* pivot = aiming->WeaponPivo()) {
      const eng::Vec3 target = (CameraBrain::LookingAtPoint() - pivot->Position()).Normalized();
      const eng::Vec3 current = aiming->AimingDirection();
      // Closes part of the gap each frame, so the weapon trails the camera smoothly. At 60 frames
      // per second that is about 0.27 of what remains; frames of 1/16 s or longer reach the target
      // at once.
      aiming->SetAimingDirection(current + (target - current) * eng::Clamp01(dt * 16));
    }
    yawOffset = aiming->YRotationOffset();
  }
  const eng::Vec3 look = eng::Vec3(input.lookingAt.x, 0, input.lookingAt.y).Normalized();
  LookAtDirection(eng::Quat::AngleAxis(yawOffset, eng::Vec3::Up()) * look, true, dt);
  // The body faces the target here, so the stick's axes go directly to the sideways and forward
  // blends, without the fixed levels that free walking uses.
  XVelocity = Interpolate(XVelocity, input.walkDirection.x, kBlendSensitivity, dt);
  YVelocity = Interpolate(YVelocity, input.walkDirection.y, kBlendSensitivity, dt);
}

}  // namespace game
