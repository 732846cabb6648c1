/*
 * Drives the main camera behind a target, or at the target's own position in first person.
 * LateUpdate eases the shoulder offset, updates the yaw, asks DesiredPosition for the eye and the
 * point to look at, then moves and turns the camera. SetData, Snap and SetOffset only change state
 * that the next LateUpdate reads; a cleared snapped_ makes it jump to the goal and take the
 * target's heading.
 */
#include "game/Misc/FollowCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {
namespace {

const CameraConfig* LocalPlayerCamera() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  return e ? e->CameraConfig() : nullptr;
}

float YawOf(const eng::Transform& t) {
  const eng::Vec3 f = t.Forward();
  // Looking straight up or down leaves no heading, so it counts as 0.
  if (std::fabs(f.x) < 1e-5f && std::fabs(f.z) < 1e-5f) return 0;
  return eng::Rad2Deg(std::atan2(f.x, f.z));
}

}  // namespace

void FollowCamera::Awake() {
  SetInstance(this);
  GetGameObject().SetTag("MainCamera");
  eng::Camera* cam = GetComponent<eng::Camera>();
  if (!cam) cam = &GetGameObject().AddComponent<eng::Camera>();
  camera_ = cam;
  cam->SetFieldOfView(60);
  cam->SetNearClipPlane(0.1f);
  cam->SetFarClipPlane(800);
}

void FollowCamera::OnDestroy() {
  if (Instance() == this) SetInstance(nullptr);
}

void FollowCamera::SetData(const CameraBrainData& data) {
  // Tested before data_ is overwritten: the target meant here is the previous one.
  const bool jump = data.DontDoTransition || !data_.target || firstPerson_;
  data_ = data;
  if (jump) snapped_ = false;
}

void FollowCamera::SetOffset(eng::Vec3 offset) {
  // Starting from the present offset keeps a change in mid-ease from jumping.
  offsetFrom_ = offset_;
  offsetTo_ = offset;
  offsetTime_ = 0;
}

eng::Transform* FollowCamera::Target() const {
  if (eng::Transform* t = data_.target.Get()) return t;
  if (const CameraConfig* c = LocalPlayerCamera()) return c->cameraOptions.target.Get();
  return nullptr;
}

void FollowCamera::Snap() { snapped_ = false; }

eng::Vec3 FollowCamera::DesiredPosition(const eng::Transform& target, eng::Vec3& lookAt) const {
  // The data's distance counts only along with its target. Zero or less falls back to the player's
  // config, then to the default, and the result is kept at 1 or more.
  float distance = data_.target ? data_.distance : 0;
  if (distance <= 0)
    if (const CameraConfig* c = LocalPlayerCamera()) distance = c->cameraOptions.distance;
  if (distance <= 0) distance = DefaultDistance;
  distance = std::max(1.0f, distance + distanceOffset_);
  const eng::Quat heading = eng::Quat::Euler(0, yaw_, 0);
  const eng::Vec3 forward = heading * eng::Vec3::Forward();
  const eng::Vec3 right = heading * eng::Vec3::Right();
  lookAt = target.Position() + right * offset_.x + eng::Vec3::Up() * offset_.y;
  if (firstPerson_) return target.Position();
  // At the starting pitch the eye is `distance` behind and HeightPerDistance of it above;
  // tilting swings it round the target at that same range.
  const float range = distance * std::sqrt(1 + HeightPerDistance * HeightPerDistance);
  const float p = eng::Deg2Rad(Pitch());
  return lookAt - forward * (range * std::cos(p)) + eng::Vec3::Up() * (range * std::sin(p));
}

float FollowCamera::Pitch() const {
  // A pitch_ below -360 means none was set yet. The angle then follows from the height ratio: a
  // ratio of 0.5 would give about 26.6 degrees.
  return pitch_ < -360 ? eng::Rad2Deg(std::atan(HeightPerDistance)) : pitch_;
}

void FollowCamera::SetPitch(float degrees) { pitch_ = std::clamp(degrees, MinPitch, MaxPitch); }

void FollowCamera::LateUpdate() {
  eng::Transform* target = Target();
  if (!target) return;
  // Unscaled, so the camera keeps its pace when game time is slowed or paused.
  const float dt = GetRuntime().Time().UnscaledDeltaTime();

  // Shoulder offset, eased.
  if (offsetTime_ < 1) {
    offsetTime_ = std::min(1.0f, offsetTime_ + (ShoulderEaseSeconds > 0 ? dt / ShoulderEaseSeconds : 1.0f));
    offset_ = eng::Vec3::Lerp(offsetFrom_, offsetTo_, offsetTime_);
  }

  // Heading: turned by the player's drag, else following the target while it moves.
  const eng::Input& input = eng::Input::Of(GetRuntime());
  // With a new target, lastTargetPosition_ belongs to another object, so the movement test below
  // is skipped for this frame.
  const bool newTarget = lastTarget_.Get() != target;
  if (!snapped_ || newTarget) yaw_ = YawOf(*target);
  if (input.GetMouseButton(static_cast<int>(eng::MouseButton::Right))) {
    yaw_ += input.GetAxis("Mouse X") * OrbitSensitivity;
    // Dragging up looks up: the eye goes down.
    SetPitch(Pitch() - input.GetAxis("Mouse Y") * OrbitSensitivity);
  } else if (!newTarget) {
    // Only while it moves away from the view: walking towards the camera (or across it)
    // must not spin the view round.
    const eng::Vec3 moved = target->Position() - lastTargetPosition_;
    // The part of the horizontal movement that points along the view.
    const float along = moved.x * std::sin(eng::Deg2Rad(yaw_)) + moved.z * std::cos(eng::Deg2Rad(yaw_));
    const float length = std::sqrt(moved.x * moved.x + moved.z * moved.z);
    // 0.3 admits directions up to about 72 degrees off the view: a diagonal (0.71) turns the
    // heading, a sidestep (0) does not.
    if (length > 1e-3f * std::max(dt, 1e-3f) && along > 0.3f * length) {
      // The exponential makes the turn independent of frame rate: two half steps close as much of
      // the gap as one whole step.
      const float k = 1 - std::exp(-HeadingFollowRate * dt);
      yaw_ = eng::LerpAngle(yaw_, YawOf(*target), k);
    }
  }
  lastTarget_ = target;
  lastTargetPosition_ = target->Position();

  eng::Vec3 lookAt;
  const eng::Vec3 desired = DesiredPosition(*target, lookAt);
  eng::Transform& t = GetTransform();
  if (!snapped_ || firstPerson_) {
    t.SetPosition(desired);
    // Later smoothing must start from rest, not with the speed from before the jump.
    velocity_ = {};
    snapped_ = true;
  } else {
    t.SetPosition(eng::Vec3::SmoothDamp(t.Position(), desired, velocity_, PositionSmoothTime, dt));
  }
  const eng::Vec3 view = firstPerson_ ? target->Forward() : lookAt - t.Position();
  // With the eye practically on the look-at point there is no direction, so the old rotation
  // stays.
  if (view.SqrMagnitude() > 1e-6f) t.SetRotation(eng::Quat::LookRotation(view.Normalized()));
}

FollowCamera& BuildFollowCamera(eng::Runtime& rt) {
  FollowCamera* out = nullptr;
  // Build must run this callback before it returns, since out is dereferenced right after.
  rt.Build("Main Camera", [&](eng::GameObject& go) { out = &go.AddComponent<FollowCamera>(); });
  return *out;
}

}  // namespace game
