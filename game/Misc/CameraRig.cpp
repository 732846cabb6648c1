// The camera rig's life, what it follows and how it eases, third-person placement and the
// aim ray. First person lives in CameraRigFirstPerson.cpp.
#include "game/Misc/CameraRig.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "game/Combat/Hitbox.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {
namespace {

const CameraConfig* LocalPlayerCamera() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  return e ? e->CameraConfig() : nullptr;
}

// The layer of what the target belongs to: a camera target is a bare child of its character
// or vehicle, so its own layer (the default one) says nothing.
int FollowedLayer(const eng::Transform& target) {
  const eng::Transform* root = const_cast<eng::Transform&>(target).Root();
  return root ? root->GetGameObject().Layer() : target.GetGameObject().Layer();
}

}  // namespace

// ---- Life ---------------------------------------------------------------------------------

void CameraRig::Awake() {
  SetInstance(this);
  GetGameObject().SetTag("MainCamera");
  eng::Camera* cam = GetComponent<eng::Camera>();
  if (!cam) cam = &GetGameObject().AddComponent<eng::Camera>();
  camera_ = cam;
  cam->SetFieldOfView(ThirdPersonFov);
  cam->SetNearClipPlane(0.1f);
  cam->SetFarClipPlane(800);
  eng::GameObject& pivot = GetRuntime().CreateObject("CameraPivo");
  pivot.GetTransform().SetPosition(GetTransform().Position());
  pivo_ = &pivot.GetTransform();
  layersToDetect = eng::Layers::kAll & ~eng::Layers::GetMask("Human", "Vehicle");
}

void CameraRig::OnEnable() {
  if (!afterRig_) afterRig_ = StartRoutine(PlaceAfterRig());
}

void CameraRig::OnDisable() {
  // A disabled rig runs no routine: whatever was easing arrives now, so nothing is left
  // half-way (or frozen) when it is enabled again.
  EndTransition(true);
  afterRig_ = {};
  if (toc_) offset = offsetTo_;
  if (tdo_) distanceOffset = distanceOffsetTo_;
  toc_ = {};
  tdo_ = {};
}

void CameraRig::OnDestroy() {
  HideHead(false);
  if (eng::Transform* p = pivo_.Get()) GetRuntime().Destroy(&p->GetGameObject());
  if (Instance() == this) SetInstance(nullptr);
}

// ---- What it follows ----------------------------------------------------------------------

void CameraRig::SetData(const CameraBrainData& value) {
  // A transition under way stops where it is: the next one eases on from there.
  EndTransition(false);
  // A current target that is gone (or going) counts as none: the value is taken at once.
  const bool ease = data_.target.Valid() && value.target.Valid() && !value.DontDoTransition && !firstPerson_;
  if (!ease || !IsActiveAndEnabled()) {
    data_ = value;
    return;
  }
  transitionTo_ = value;
  transitining = true;
  transition_ = StartRoutine(Transition(value));
  if (!transition_) EndTransition(true);
}

void CameraRig::EndTransition(bool arrive) {
  if (transition_) StopRoutine(transition_);
  transition_ = {};
  if (arrive && transitining) data_ = transitionTo_;
  transitining = false;
  transitionTo_ = {};
}

eng::Routine CameraRig::Transition(CameraBrainData to) {
  const eng::Vec3 start = pivo_ ? pivo_->Position() : GetTransform().Position();
  const float startDistance = data_.distance;
  float progress = 0;
  while (true) {
    co_await eng::EndOfFrame();
    const eng::Transform* target = to.target.Get();
    if (!target || target->IsDestroying()) break;  // nothing to ease to: take the value now
    progress += GetRuntime().Time().DeltaTime() / kTransitionSeconds;
    const float s = eng::Clamp01(progress);
    if (eng::Transform* pivot = pivo_.Get()) pivot->SetPosition(eng::Vec3::Lerp(start, PivotPositionFor(*target), s));
    data_.distance = eng::Lerp(startDistance, to.distance, s);
    if (!firstPerson_) {
      rotToApply = eng::Quat::Euler(rotation.x, rotation.y, 0);
      ViewTransform().SetRotation(rotToApply);
      PlaceBehindPivot(rotToApply * eng::Vec3::Back(), data_.distance + distanceOffset);
    }
    if (progress >= 1) break;
  }
  data_ = to;
  transitining = false;
  transitionTo_ = {};
  transition_ = {};
}

void CameraRig::SetOffset(eng::Vec3 value) {
  if (toc_) StopRoutine(toc_);
  offsetTo_ = value;
  toc_ = IsActiveAndEnabled() ? StartRoutine(EaseOffset(value)) : eng::RoutineHandle{};
  if (!toc_) offset = value;
}

eng::Routine CameraRig::EaseOffset(eng::Vec3 to) {
  const eng::Vec3 start = offset;
  float progress = 0;
  while (progress < 1) {
    progress += 2 * GetRuntime().Time().DeltaTime();
    offset = eng::Vec3::Lerp(start, to, eng::Clamp01(progress));
    co_await eng::EndOfFrame();
  }
  offset = to;
  toc_ = {};
}

void CameraRig::SetDistanceOffset(float value) {
  // Re-asking for the value it has (or is easing to) changes nothing.
  if (tdo_ ? value == distanceOffsetTo_ : value == distanceOffset) return;
  if (tdo_) StopRoutine(tdo_);
  distanceOffsetTo_ = value;
  tdo_ = IsActiveAndEnabled() ? StartRoutine(EaseDistanceOffset(value)) : eng::RoutineHandle{};
  if (!tdo_) distanceOffset = value;
}

eng::Routine CameraRig::EaseDistanceOffset(float to) {
  const float start = distanceOffset;
  float progress = 0;
  while (progress < 1) {
    progress += GetRuntime().Time().DeltaTime();
    distanceOffset = eng::Lerp(start, to, eng::Clamp01(progress));
    co_await eng::EndOfFrame();
  }
  distanceOffset = to;
  tdo_ = {};
}

// ---- Placement ----------------------------------------------------------------------------

void CameraRig::LateUpdate() { Place(); }

void CameraRig::Place() {
  if (firstPerson_) {
    PlaceFirstPerson(GetRuntime().Time().DeltaTime());
  } else {
    PlaceThirdPerson();
  }
}

float CameraRig::ViewYaw() const {
  const eng::Vec3 f = const_cast<CameraRig*>(this)->ViewTransform().Forward();
  if (std::fabs(f.x) < 1e-6f && std::fabs(f.z) < 1e-6f) return rotation.y;
  return eng::Rad2Deg(std::atan2(f.x, f.z));
}

eng::Vec3 CameraRig::PivotPositionFor(const eng::Transform& target) const {
  return target.Position() + eng::Quat::Euler(0, ViewYaw(), 0) * offset;
}

void CameraRig::PlaceThirdPerson() {
  // Before the human states say what to follow, follow the local player's own target.
  if (!data_.target && !transitining)
    if (const CameraConfig* own = LocalPlayerCamera(); own && own->cameraOptions.target) data_ = own->cameraOptions;
  const eng::Transform* target = data_.target.Get();
  eng::Transform* pivot = pivo_.Get();
  if (!target || target->IsDestroying() || !pivot) return;  // nothing to follow: the frame is skipped
  eng::Transform& view = ViewTransform();
  eng::Vec3 back;
  if (OnMotorcycle && movedRecently <= 0) {
    temp = true;
    if (!transitining) pivot->SetPosition(PivotPositionFor(*target));
    view.SetRotation(rotationOnMotorcycle);
    back = rotationOnMotorcycle * eng::Vec3::Back();
  } else {
    if (temp) {
      // Dragging goes on from where the chase left the view.
      rotation = {0, ViewYaw()};
      temp = false;
    }
    if (!transitining) pivot->SetPosition(PivotPositionFor(*target));
    rotToApply = eng::Quat::Euler(rotation.x, rotation.y, 0);
    view.SetRotation(rotToApply);
    back = rotToApply * eng::Vec3::Back();
  }
  PlaceBehindPivot(back, data_.distance + distanceOffset);
  fptPosition = {};
}

void CameraRig::PlaceBehindPivot(eng::Vec3 back, float distance) {
  eng::Transform* pivot = pivo_.Get();
  if (!pivot) return;
  const eng::Vec3 from = pivot->Position();
  distance = std::max(distance, 0.0f);
  // Walls: the default layers (up to "Ignore Raycast"), not the followed thing's own.
  eng::LayerMask mask = eng::Layers::Bit(0) | eng::Layers::Bit(1) | eng::Layers::Bit(eng::Layers::kIgnoreRaycast);
  if (const eng::Transform* target = (transitining ? transitionTo_ : data_).target.Get())
    mask &= ~eng::Layers::Bit(FollowedLayer(*target));
  eng::Vec3 at = from + back * distance;
  if (eng::PhysicsWorld* world = eng::PhysicsWorld::Of(GetRuntime()); world && distance > 0) {
    eng::RaycastHit hit;
    if (world->Raycast(from, back, hit, distance, mask, eng::QueryTriggerInteraction::Ignore))
      at = hit.Point + hit.Normal * kWallGap;
  }
  ViewTransform().SetPosition(at);
}

// ---- Physics step -------------------------------------------------------------------------

void CameraRig::FixedUpdate() {
  CastAimRay();
  movedRecently = std::max(movedRecently - GetRuntime().Time().FixedDeltaTime(), 0.0f);
  if (movedRecently < 1e-4f) movedRecently = 0;  // 150 steps of 0.02 s leave a rounding error
  if (firstPerson_) {
    const Seated s = LocalCharacter();
    if (s.vehicle) Sway(*s.vehicle);
  }
}

void CameraRig::CastAimRay() {
  eng::Transform& view = ViewTransform();
  const eng::Vec3 forward = view.Forward();
  const eng::Vec3 from = pivo_ ? pivo_->Position() : view.Position();
  CameraAim aim;
  aim.Origin = from + forward * kAimStartAhead;
  aim.Direction = forward;
  aim.PhysicsStep = GetRuntime().Time().PhysicsStepCount();
  eng::RaycastHit hit;
  eng::PhysicsWorld* world = eng::PhysicsWorld::Of(GetRuntime());
  if (world && world->Raycast(aim.Origin, forward, hit, kAimMaxDistance, layersToDetect, eng::QueryTriggerInteraction::Ignore)) {
    aim.Hit = true;
    aim.Point = hit.Point;
    aim.Distance = hit.Distance;
    aim.Collider = hit.HitCollider;
    if (eng::GameObject* go = hit.Object()) aim.Hitbox = go->GetComponent<Hitbox>();
  } else {
    aim.Point = view.Position() + forward * kAimMaxDistance;
    aim.Distance = eng::Vec3::Distance(aim.Origin, aim.Point);
  }
  if (eng::Image* c = crosshair.Get()) c->Color = aim.Hitbox ? eng::Rgba(1, 0, 0, 1) : eng::Rgba(1, 1, 1, 1);
  LookingAtPoint() = aim.Point;
  LookingAtHitbox() = aim.Hitbox;
  Aim() = std::move(aim);
}

CameraRig& BuildCameraRig(eng::Runtime& rt) {
  CameraRig* out = nullptr;
  rt.Build("Main Camera", [&](eng::GameObject& go) { out = &go.AddComponent<CameraRig>(); });
  return *out;
}

}  // namespace game
