/*
 * Sends the owner's pose once per network tick and moves the object on every other peer to match.
 * Sample compares the current pose with the last one written to NV_Pose and writes a new one past
 * a threshold. A change on a peer that isn't the owner either snaps through Apply or starts a
 * glide that Update advances each frame. Current and Apply both follow InLocalSpace, so it must be
 * the same on all peers.
 */
#include "engine/net/ClientNetworkTransform.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Validation.h"

namespace eng {

namespace {
bool Finite(const NetworkPose& p) {
  const float v[7] = {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}
}  // namespace

ClientNetworkTransform::ClientNetworkTransform() {
  NV_Pose.SetDeltaCoded(true);
  NV_Pose.Validate([this](const NetworkPose& p) {
    if (!net::IsRotation(p.rotation)) return false;
    if (!InLocalSpace) return net::IsInsideWorld(p.position);
    const NetworkManager* m = GetNetworkManager();
    // A world spanning -500 to 500 on x has size 1000, so local x from -1000 to 1000 is accepted.
    const Vec3 size = m ? m->WorldMax - m->WorldMin : Vec3(1e5f, 1e5f, 1e5f);
    return net::IsFinite(p.position) && std::fabs(p.position.x) <= size.x && std::fabs(p.position.y) <= size.y &&
           std::fabs(p.position.z) <= size.z;
  });
}

NetworkPose ClientNetworkTransform::Current() const {
  const Transform& t = GetTransform();
  return InLocalSpace ? NetworkPose{t.LocalPosition(), t.LocalRotation()} : NetworkPose{t.Position(), t.Rotation()};
}

void ClientNetworkTransform::Apply(const NetworkPose& p) {
  Transform& t = GetTransform();
  if (InLocalSpace)
    t.SetLocalPositionAndRotation(p.position, p.rotation);
  else
    t.SetPositionAndRotation(p.position, p.rotation);
}

void ClientNetworkTransform::OnNetworkSpawn() {
  if (NetworkManager* m = GetNetworkManager()) tickListener_ = m->OnNetworkTick.Add([this] { Sample(); });
  changeListener_ = NV_Pose.OnValueChanged.Add([this](const NetworkPose&, const NetworkPose& p) {
    if (IsOwner() || !Finite(p)) return;
    if (!Interpolate) {
      Apply(p);
      return;
    }
    // Starts from where the object is now, not from the old target, so a pose arriving mid-glide
    // causes no jump.
    from_ = Current();
    to_ = p;
    progress_ = 0;
    gliding_ = true;
  });
  if (IsOwner())
    Sample();
  else if (NV_Pose.Value() != NetworkPose{} && Finite(NV_Pose.Value()))
    Apply(NV_Pose.Value());  // a late joiner starts where the owner is
}

void ClientNetworkTransform::OnNetworkDespawn() {
  if (NetworkManager* m = GetNetworkManager()) m->OnNetworkTick.Remove(tickListener_);
  NV_Pose.OnValueChanged.Remove(changeListener_);
  tickListener_ = changeListener_ = 0;
  gliding_ = false;
}

void ClientNetworkTransform::Sample() {
  if (!IsOwner()) return;
  const NetworkPose now = Current();
  // Compared with the last pose written, not the last tick's, so slow drift adds up until it
  // passes the threshold.
  const NetworkPose& sent = NV_Pose.Value();
  if (Vec3::Distance(now.position, sent.position) <= PositionThreshold &&
      Quat::Angle(now.rotation, sent.rotation) <= RotationThreshold && !(sent == NetworkPose{}))
    return;
  NV_Pose = now;
}

void ClientNetworkTransform::Update() {
  if (!gliding_ || IsOwner()) return;
  NetworkManager* m = GetNetworkManager();
  const float rate = m ? static_cast<float>(m->TickRate()) : 30.0f;
  // At 30 ticks per second, a 1/60 s frame adds 0.5, so the glide ends after two frames.
  progress_ = std::min(1.0f, progress_ + GetRuntime().Time().DeltaTime() * rate);
  Apply({Vec3::Lerp(from_.position, to_.position, progress_), Quat::Slerp(from_.rotation, to_.rotation, progress_)});
  if (progress_ >= 1) gliding_ = false;
}

}  // namespace eng
