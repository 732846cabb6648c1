#include "game/BASE/PositionSync.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RagdollController.h"

namespace game {

PositionSync::PositionSync() {
  NV_Transform.SetDeltaCoded(true);
  NV_Transform.Validate([](const TransformSync& s) {
    return eng::net::IsInsideWorld(s.position) && eng::net::Heading()(s.rotation);
  });
}

TransformSync PositionSync::Sample() const {
  const eng::Transform& t = GetTransform();
  return TransformSync(t.Position(), t.LocalRotation().EulerAngles().y);
}

void PositionSync::Start() {
  e = GetComponent<EntityController>();
  if (IsOwner()) {
    NV_Transform = Sample();
  } else if (const TransformSync& v = NV_Transform.Value(); !(v == TransformSync{}) && !GetTransform().Parent()) {
    // A copy that arrives (a late joiner, or one the host's culling shows) starts at the
    // owner's last pose: the spawn placed it where the host's copy was, which may be a glide
    // behind, and a change that came with the spawn found no listener yet. An owner standing
    // still sends nothing more to correct it.
    const RagdollController* ragdoll = GetComponent<RagdollController>();
    if (!(ragdoll && ragdoll->PlacedByOwner()))
      GetTransform().SetPositionAndRotation(v.position, eng::Quat::Euler(0, v.rotation, 0));
  }
  // Every peer listens: a peer that loses ownership later glides like any other.
  changedListener_ = NV_Transform.OnValueChanged.Add(
      [this](const TransformSync& last, const TransformSync& curr) { OnTransformChanged(last, curr); });
}

void PositionSync::FixedUpdate() {
  if (IsOwner()) NV_Transform = Sample();
}

void PositionSync::OnDestroy() {
  NV_Transform.OnValueChanged.Remove(changedListener_);
  changedListener_ = 0;
}

void PositionSync::OnTransformChanged(const TransformSync& last, const TransformSync& curr) {
  if (IsOwner()) return;
  StartRoutine(Glide(last, curr));
}

eng::Routine PositionSync::Glide(TransformSync last, TransformSync curr) {
  eng::Transform& t = GetTransform();
  if (t.Parent()) co_return;  // seated: the vehicle carries the character
  // Down: the owner's replicated hips place the body, and the character with it.
  auto placedByRagdoll = [this] {
    const RagdollController* ragdoll = GetComponent<RagdollController>();
    return ragdoll && ragdoll->PlacedByOwner();
  };
  if (placedByRagdoll()) co_return;
  const eng::NetworkManager* net = GetNetworkManager();
  const float tickRate = static_cast<float>(net ? net->TickRate() : 30);
  const eng::Quat from = eng::Quat::Euler(0, last.rotation, 0);
  const eng::Quat to = eng::Quat::Euler(0, curr.rotation, 0);
  float progress = 0;
  while (true) {
    co_await eng::EndOfFrame();
    if (placedByRagdoll()) co_return;
    progress += GetRuntime().Time().DeltaTime() * tickRate;
    const float f = eng::Clamp01(progress);
    t.SetPositionAndRotation(eng::Vec3::Lerp(last.position, curr.position, f), eng::Quat::Slerp(from, to, f));
    if (progress >= 1) break;
  }
}

}  // namespace game
