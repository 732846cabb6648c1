#include "game/Entities/Rig/RagdollController.h"

#include "engine/anim/Animator.h"
#include "engine/anim/rig/RigBuilder.h"
#include "engine/physics/Layers.h"

namespace game {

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
  OnRagdollingChanged(IsRagdolling.Value());
}

void RagdollController::OnNetworkSpawn() {
  if (changedListener_ == 0)
    changedListener_ = IsRagdolling.OnValueChanged.Add([this](const bool&, const bool& now) { OnRagdollingChanged(now); });
}

void RagdollController::OnNetworkDespawn() {
  IsRagdolling.OnValueChanged.Remove(changedListener_);
  changedListener_ = 0;
}

void RagdollController::OnRagdollingChanged(bool value) {
  if (value)
    ActivateRagdoll();
  else
    DeactivateRagdoll();
}

void RagdollController::ActivateRagdoll() {
  // The bodies start from the animated pose (a peer that draws nothing poses it on demand).
  if (auto* animator = GetComponent<eng::Animator>()) animator->PoseNow();
  for (auto& b : rbs) {
    if (!b) continue;
    b->SetIsKinematic(false);
    b->SetVelocity(velocity);
  }
  for (auto& c : colliders)
    if (c) c->SetExcludeLayers(eng::Layers::kNone);
  active_ = true;
  // The simulated bodies own the bones now: the rig would put them back at the last pose.
  SetRigSolving(false);
  if (IsOwner()) StartRoutine(FollowRoot());
  velocity = eng::Vec3::Zero();
}

void RagdollController::DeactivateRagdoll() {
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
  active_ = false;
  SetRigSolving(true);
  StopAllRoutines();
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
    eng::Transform* hips = root.Get();
    if (!hips || !active_) co_return;
    const eng::Vec3 at = hips->Position();
    const eng::Quat rotation = hips->Rotation();
    GetTransform().SetPosition(at);
    hips->SetPositionAndRotation(at, rotation);
  }
}

}  // namespace game
