/*
 * Runs the motorcycle's physics step on the owner and its moving parts on every peer. Awake
 * records the fork's and mudguard's rest poses, which Publish measures against and ApplySync
 * builds on, so it must run before either. Each owner step updates the heading, squares the wheels
 * to it, works out the pitch, publishes the parts' pose and then sets the air and wheelie flags.
 * On other peers a change of the replicated record starts Blend, which feeds ApplySync frame by
 * frame.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/Validation.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

namespace {
constexpr float kTinyHeading = 0.00001f;
}

Motorcycle::Motorcycle() {
  NV_MotorcycleSync.Validate([](const MotorcycleSync& s) { return s.Plausible(); });
  // The pitch comes from atan2, which spans -180 to 180 degrees, hence the bound; NaN and
  // infinities are refused.
  angleOnWheelie.Validate([](float a) { return std::isfinite(a) && std::fabs(a) <= 180.0f; });
  dislodged.Validate(eng::net::AnyValue<bool>());  // a flag: both values are fair
}

// Flattening first makes the heading independent of lean: a right axis of (0.8, 0.6, 0) flattens
// and normalises to (1, 0, 0), which crossed with up gives (0, 0, 1).
eng::Vec3 Motorcycle::HeadingFromRight(eng::Vec3 right, eng::Vec3 last) {
  const eng::Vec3 flat{right.x, 0, right.z};
  if (flat.Magnitude() < kTinyHeading) return last;
  // A quarter turn back from the right: the right axis crossed with up.
  const eng::Vec3 f = eng::Vec3::Cross(flat.Normalized(), eng::Vec3::Up());
  return f.Magnitude() < kTinyHeading ? last : f.Normalized();
}

// The clamp holds the lean at zero when standing or rolling backwards. With the default curve,
// steering 1 reads -35 degrees: at 1 m/s about half of that is left, and at 50 m/s the divisor is
// 2, giving -17.5.
float Motorcycle::LeanTarget(float steering, float f) const {
  return LeanCurve.Evaluate(-steering) * std::clamp(f * 0.5f, 0.0f, 1.0f) / std::pow(2.0f, f / 50.0f);
}

void Motorcycle::Awake() {
  Vehicle::Awake();
  stateMachine = GetComponent<MotorcycleStateMachine>();
  if (eng::Transform* f = forksFront.Get()) forksInitialRotation = f->LocalRotation();
  if (eng::Transform* m = mudguard.Get()) initialMudguardPosition = m->LocalPosition();
  if (eng::Rigidbody* b = body.Get()) {
    b->SetMaxAngularVelocity(eng::kInfinity);
    mass += b->Mass();
  }
  const eng::Vec3 f = GetTransform().Forward();
  const eng::Vec3 flat{f.x, 0, f.z};
  // A frame pointing straight up or down has no flat heading, so the world's forward stands in
  // until FixedUpdate finds one.
  forward_ = flat.Magnitude() < kTinyHeading ? eng::Vec3::Forward() : flat.Normalized();
}

void Motorcycle::Start() {
  Vehicle::Start();
  syncListener_ = NV_MotorcycleSync.OnValueChanged.Add([this](const MotorcycleSync& from, const MotorcycleSync& to) {
    // The owner has already posed its parts in Publish, so only the other peers blend.
    if (IsOwner()) return;
    // One blend at a time: a record that comes while the last is still blending takes over.
    StopRoutine(blend_);
    blend_ = StartRoutine(Blend(from, to));
  });
  // The record held at start is applied at once, since there is no earlier pose to blend from.
  if (!IsOwner()) ApplySync(NV_MotorcycleSync.Value());
}

void Motorcycle::OnDestroy() {
  // The listener captures this, so it must not outlive the object.
  NV_MotorcycleSync.OnValueChanged.Remove(syncListener_);
  syncListener_ = 0;
  Vehicle::OnDestroy();
}

Seat* Motorcycle::FindClosestSeatNonOccupied(EntityController&) {
  if (seats.empty()) return nullptr;
  Seat* rider = seats[0].Get();
  if (rider && !rider->IsOccupied()) return rider;
  // A one-seat model has no pillion to offer.
  if (seats.size() < 2) return nullptr;
  Seat* pillion = seats[1].Get();
  return pillion && !pillion->IsOccupied() ? pillion : nullptr;
}

void Motorcycle::TogglePhysics() {
  const bool owner = IsOwner();
  StartRoutine(SetInterplation(owner));
  // Only the owner simulates: elsewhere the body is kinematic and the wheel colliders are off, so
  // local physics does not fight the replicated motion.
  if (eng::Rigidbody* b = body.Get()) b->SetIsKinematic(!owner);
  for (eng::WheelCollider* w : {fWheel.Get(), rWheel.Get()})
    if (w) w->SetEnabled(owner);
}

void Motorcycle::SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 position, eng::Quat rotation, int personal) {
  // Clamped before narrowing, so 70000 becomes 65535 instead of wrapping to 4464, and a negative
  // id becomes 0.
  const auto id = static_cast<std::uint16_t>(std::clamp(personal, 0, 0xFFFF));
  SetPositionAndRotationClientRpc.Send({client}, position, rotation, eng::Packed<std::uint16_t>(id));
}

void Motorcycle::SetMinimapIcon() { Vehicle::SetMinimapIcon(); }

bool Motorcycle::FrontGrounded() const {
  const eng::WheelCollider* w = fWheel.Get();
  // A disabled collider counts as off the ground, so this is false on peers where TogglePhysics
  // has switched the wheels off.
  return w && w->Enabled() && w->IsGrounded();
}

bool Motorcycle::RearGrounded() const {
  const eng::WheelCollider* w = rWheel.Get();
  return w && w->Enabled() && w->IsGrounded();
}

eng::Vec3 Motorcycle::FrontWheelPosition() const {
  const eng::WheelCollider* w = fWheel.Get();
  return w ? w->GetTransform().Position() : GetTransform().Position();
}

eng::Vec3 Motorcycle::RearWheelPosition() const {
  const eng::WheelCollider* w = rWheel.Get();
  return w ? w->GetTransform().Position() : GetTransform().Position();
}

void Motorcycle::FixedUpdate() {
  Vehicle::FixedUpdate();
  const eng::Transform& t = GetTransform();
  // Every peer keeps the heading current; all that follows belongs to the owner of a spawned bike.
  forward_ = HeadingFromRight(t.Right(), forward_);
  if (!IsSpawned() || !IsOwner()) return;
  // The tyres touch the road under the wheel whatever the frame's lean and pitch: the wheels
  // look straight down, along the heading.
  const eng::Quat upright = eng::Quat::LookRotation(forward_);
  // A quaternion and its negative are the same rotation, hence the absolute value. The threshold
  // lets errors of up to about 0.16 degrees stand.
  for (eng::WheelCollider* w : {fWheel.Get(), rWheel.Get()})
    if (w && std::fabs(eng::Quat::Dot(w->GetTransform().Rotation(), upright)) < 0.999999f)
      w->GetTransform().SetRotation(upright);  // (a parked bike moves nothing: it may sleep)
  // The pitch with the lean taken out: the frame's forward axis in the upright plane through
  // the heading.
  const eng::Vec3 side = eng::Vec3::Cross(eng::Vec3::Up(), forward_);
  const eng::Vec3 f = eng::Vec3::ProjectOnPlane(t.Forward(), side);
  // Nose up is positive: a projected axis with height 0.5 and 0.866 along the heading gives 30
  // degrees.
  angleOnWheelie = std::atan2(f.y, eng::Vec3::Dot(f, forward_)) * eng::kRad2Deg;
  Publish();
  const bool front = FrontGrounded(), rear = RearGrounded();
  onAir = !front && !rear;
  // The rear wheel is not asked, so a bike in the air with its nose above the limit is both onAir
  // and onWheelie.
  onWheelie = front ? false : angleOnWheelie.Value() > kWheelieAngle;
  onRl = front && !rear;
}

void Motorcycle::Publish() {
  const auto spin = [](const eng::WheelCollider* w) {
    if (!w) return 0.0f;
    eng::Vec3 p;
    eng::Quat q;
    w->GetWorldPose(p, q);
    // The spin alone: the drawn wheel's forward in the wheel object's own frame.
    const eng::Vec3 fw = (eng::Quat::Inverse(w->GetTransform().Rotation()) * q) * eng::Vec3::Forward();
    // atan2 gives -180 to 180; the added half turn and the wrap bring it into 0 to 360, so -90 is
    // sent as 90.
    return eng::Repeat(std::atan2(-fw.y, fw.z) * eng::kRad2Deg + 180.0f, 360.0f);
  };
  const float rear = forksRear ? eng::Repeat(forksRear->LocalRotation().EulerAngles().x, 360.0f) : 0.0f;
  float front = 0;
  if (eng::Transform* fork = forksFront.Get()) {
    // Only the turn away from the rest pose is sent; ApplySync multiplies the rest pose back in.
    const eng::Quat rel = eng::Quat::Inverse(forksInitialRotation) * fork->LocalRotation();
    front = eng::Repeat(rel.EulerAngles().y, 360.0f);
  }
  float mud = initialMudguardPosition.y;
  if (const eng::WheelCollider* w = fWheel.Get())
    mud = initialMudguardPosition.y + w->Compression();
  // The values are matched by position, so their order must follow the record's fields: rear spin,
  // front spin, swing arm, fork, mudguard height.
  const MotorcycleSync s{spin(rWheel.Get()), spin(fWheel.Get()), rear, front, mud};
  NV_MotorcycleSync = s;
  // The owner poses itself from the same record it sends, so its parts follow the same path as on
  // other peers.
  ApplySync(s);
}

void Motorcycle::ApplySync(const MotorcycleSync& s) {
  if (eng::Transform* m = mudguard.Get()) {
    eng::Vec3 p = m->LocalPosition();
    p.y = s.mudguardPosition;
    m->SetLocalPosition(p);
  }
  if (eng::Transform* fork = forksFront.Get())
    fork->SetLocalRotation(forksInitialRotation * eng::Quat::AngleAxis(s.forksFrontRotation, eng::Vec3::Up()));
  if (eng::Transform* arm = forksRear.Get())
    arm->SetLocalRotation(eng::Quat::AngleAxis(s.forksRearRotation, eng::Vec3::Right()));
  if (eng::Transform* w = fVisualWheel.Get())
    w->SetLocalRotation(eng::Quat::AngleAxis(s.fWheelRotation, eng::Vec3::Right()));
  if (eng::Transform* w = rVisualWheel.Get())
    w->SetLocalRotation(eng::Quat::AngleAxis(s.rWheelRotation, eng::Vec3::Right()));
}

eng::Routine Motorcycle::Blend(MotorcycleSync from, MotorcycleSync to) {
  float progress = 0;
  // Each step is taken between the two fixed records, not from the last pose, so rounding does not
  // build up. At 60 frames a second progress grows by 0.25 a frame and the blend ends after four.
  while (progress < 1) {
    co_await eng::EndOfFrame();
    // Clamped: a long frame lands on the new record, never beyond it.
    progress = std::min(1.0f, progress + GetRuntime().Time().DeltaTime() * 15);
    ApplySync(BlendSync(from, to, progress));
  }
}

}  // namespace game
