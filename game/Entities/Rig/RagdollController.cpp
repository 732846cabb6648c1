/*
 * Switches a character's bodies between following the animation and being simulated, and keeps the
 * hips in step across peers. IsRagdolling drives activation through one handler; the owner then
 * runs FollowRoot, which moves the object and publishes NV_Hips after physics steps, while other
 * peers take those poses in OnHipsChanged and glide to them in FixedUpdate. Both sides rely on
 * active_ and rootDriven_, and a change of owner hands the hips over through SetRootDriven.
 */
#include "game/Entities/Rig/RagdollController.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "engine/physics/Layers.h"

namespace game {

RagdollController::RagdollController() {
  IsRagdolling.Validate(eng::net::AnyValue<bool>());
  // An all-zero rotation has no direction for Rotation() to normalise, and active is a flag, so
  // only 0 and 1 pass.
  NV_Hips.Validate([](const HipsPose& h) { return eng::net::IsInsideWorld(h.position) && h.HasRotation() && h.active <= 1; });
}

void RagdollController::CollectBodies() {
  rbs.clear();
  colliders.clear();
  if (!root) return;
  for (eng::Rigidbody* b : root->GetGameObject().GetComponentsInChildren<eng::Rigidbody>(true)) rbs.emplace_back(b);
  for (eng::Collider* c : root->GetGameObject().GetComponentsInChildren<eng::Collider>(true)) colliders.emplace_back(c);
}

void RagdollController::Awake() {
  if (rbs.empty()) CollectBodies();
  for (auto& c : colliders)
    if (c) c->SetMaterial(BodyFriction);
}

void RagdollController::Start() {
  for (auto& b : rbs) {
    if (!b) continue;
    b->SetMaxLinearVelocity(kMaxLinearSpeed);
    b->SetMaxAngularVelocity(kMaxAngularSpeed);
  }
  // The listener hears changes only, so the starting value is applied here; false makes the bodies
  // kinematic.
  OnRagdollingChanged(IsRagdolling.Value());
}

void RagdollController::OnNetworkSpawn() {
  // An id of 0 means not listening, so a repeated spawn adds no second handler.
  if (changedListener_ == 0)
    changedListener_ = IsRagdolling.OnValueChanged.Add([this](const bool&, const bool& now) { OnRagdollingChanged(now); });
  if (hipsListener_ == 0)
    hipsListener_ = NV_Hips.OnValueChanged.Add([this](const HipsPose&, const HipsPose& now) { OnHipsChanged(now); });
}

void RagdollController::OnNetworkDespawn() {
  IsRagdolling.OnValueChanged.Remove(changedListener_);
  NV_Hips.OnValueChanged.Remove(hipsListener_);
  changedListener_ = hipsListener_ = 0;
}

void RagdollController::OnGainedOwnership() {
  if (!active_) return;
  // This peer simulates the body from now on and sends its hips.
  SetRootDriven(false);
  if (!follow_) follow_ = StartRoutine(FollowRoot());
  SendHips(true);
}

void RagdollController::OnLostOwnership() {
  if (!active_) return;
  if (follow_) StopRoutine(follow_);
  follow_ = {};
  // While no active pose is known, the hips stay simulated until OnHipsChanged brings one.
  if (NV_Hips.Value().active) SetRootDriven(true);
}

void RagdollController::SetRootDriven(bool driven) {
  eng::Rigidbody* hips = rbs.empty() ? nullptr : rbs[0].Get();
  if (!hips || driven == rootDriven_) return;
  rootDriven_ = driven;
  if (driven) {
    // With both ends at the current pose and glide_ at 1, the hips hold still until a pose sets a
    // new target.
    glideFrom_ = glideTo_ = hips->Position();
    glideFromRotation_ = glideToRotation_ = hips->Rotation();
    glide_ = 1;
    hips->SetIsKinematic(true);
  } else {
    // Handed back to the simulation with the speed the glide had.
    const eng::NetworkManager* net = GetNetworkManager();
    const float rate = static_cast<float>(net ? net->TickRate() : 30);
    hips->SetIsKinematic(false);
    // A glide spans one tick, so one of 0.1 m at 30 ticks per second hands over 3 m/s; a finished
    // glide hands over zero.
    hips->SetVelocity(glide_ < 1 ? (glideTo_ - glideFrom_) * rate : eng::Vec3::Zero());
  }
}

void RagdollController::OnHipsChanged(const HipsPose& pose) {
  if (IsOwner() || !active_ || rbs.empty() || !rbs[0]) return;
  if (!pose.active) {
    SetRootDriven(false);
    return;
  }
  SetRootDriven(true);
  // Starting from where the hips are now, not from the previous target, avoids a jump when a pose
  // arrives in mid-glide.
  glideFrom_ = rbs[0]->Position();
  glideFromRotation_ = rbs[0]->Rotation();
  glideTo_ = pose.position;
  glideToRotation_ = pose.Rotation();
  glide_ = 0;
}

void RagdollController::FixedUpdate() {
  if (!rootDriven_ || !active_ || IsOwner()) return;
  eng::Rigidbody* hips = rbs.empty() ? nullptr : rbs[0].Get();
  if (!hips) return;
  const eng::NetworkManager* net = GetNetworkManager();
  const float rate = static_cast<float>(net ? net->TickRate() : 30);
  // At 30 ticks per second and a 0.02 s step, glide_ goes from 0 to 0.6 and then to 1 (1.2
  // capped), where the hips rest on the target.
  glide_ = std::min(1.0f, glide_ + GetRuntime().Time().FixedDeltaTime() * rate);
  hips->MovePosition(eng::Vec3::Lerp(glideFrom_, glideTo_, glide_));
  hips->MoveRotation(eng::Quat::Slerp(glideFromRotation_, glideToRotation_, glide_));
  MoveObjectToHips();
}

void RagdollController::SendHips(bool force) {
  eng::Transform* hips = root.Get();
  if (!hips || !IsOwner() || !IsSpawned()) return;
  const HipsPose now = HipsPose::Of(hips->Position(), hips->Rotation(), active_);
  const HipsPose& sent = NV_Hips.Value();
  // The comparison is with the last pose written, not the last step, so slow drift adds up: at
  // 0.0015 m per step the first step is skipped and the second, 0.003 m away, is sent.
  if (!force && sent.active == now.active && eng::Vec3::Distance(sent.position, now.position) < kHipsPositionStep &&
      eng::Quat::Angle(sent.Rotation(), now.Rotation()) < kHipsAngleStep)
    return;
  NV_Hips = now;
}

void RagdollController::MoveObjectToHips() {
  eng::Transform* hips = root.Get();
  if (!hips) return;
  // The hips' pose is read before the object moves, because moving a parent carries its children
  // along; writing it back undoes that shift.
  const eng::Vec3 at = hips->Position();
  const eng::Quat rotation = hips->Rotation();
  GetTransform().SetPosition(at);
  hips->SetPositionAndRotation(at, rotation);
}

void RagdollController::OnRagdollingChanged(bool value) {
  if (value)
    ActivateRagdoll();
  else
    DeactivateRagdoll();
}

void RagdollController::ActivateRagdoll() {
  if (active_) {
    // Already a ragdoll (an entry run again after a takeover or an ownership change): the
    // bodies keep falling as they are; a peer that has become the owner takes the body over.
    if (IsOwner()) {
      SetRootDriven(false);
      if (!follow_) follow_ = StartRoutine(FollowRoot());
    }
    velocity = eng::Vec3::Zero();
    return;
  }
  // The bodies start from the animated pose (a peer that draws nothing poses it on demand).
  if (auto* animator = GetComponent<eng::Animator>()) animator->PoseNow();
  for (auto& b : rbs) {
    if (!b) continue;
    b->SetIsKinematic(false);
    b->SetVelocity(velocity);
  }
  for (auto& c : colliders)
    if (c) c->SetExcludeLayers(eng::Layers::kNone);
  // Has to be true before the calls below: otherwise FollowRoot would end at once, SendHips would
  // report an inactive body and OnHipsChanged would return early.
  active_ = true;
  // The simulated bodies own the bones now: the rig would put them back at the last pose.
  SetRigSolving(false);
  if (IsOwner()) {
    follow_ = StartRoutine(FollowRoot());
    SendHips(true);
  } else if (NV_Hips.Value().active) {
    // The owner's body is already down (a late joiner, a copy shown again): lie where it lies.
    OnHipsChanged(NV_Hips.Value());
  }
  velocity = eng::Vec3::Zero();
}

void RagdollController::DeactivateRagdoll() {
  const bool was = active_;
  // Reset because the whole body turns kinematic below; left true, the next SetRootDriven(true)
  // would return early and leave the hips simulated.
  rootDriven_ = false;
  for (auto& b : rbs) {
    if (!b) continue;
    if (!b->IsKinematic()) {
      b->SetVelocity(eng::Vec3::Zero());
      b->SetAngularVelocity(eng::Vec3::Zero());
    }
    b->SetIsKinematic(true);
  }
  for (auto& c : colliders)
    if (c) c->SetExcludeLayers(eng::Layers::kAll);
  // Cleared before SendHips, which copies it into the pose, so that the other peers receive active
  // 0.
  active_ = false;
  SetRigSolving(true);
  StopAllRoutines();
  follow_ = {};
  if (was) SendHips(true);  // the copies stop placing their bodies
}

void RagdollController::SetRigSolving(bool on) {
  for (eng::RigBuilder* b : GetGameObject().GetComponentsInChildren<eng::RigBuilder>(true)) b->SetEnabled(on);
}

float RagdollController::RootSpeed() const {
  if (rbs.empty() || !rbs[0]) return 0.0f;
  return rbs[0]->Velocity().Magnitude();
}

eng::Routine RagdollController::FollowRoot() {
  while (active_) {
    co_await eng::NextPhysicsStep();
    if (!root || !active_) co_return;
    MoveObjectToHips();
    SendHips(false);
  }
}

}  // namespace game
