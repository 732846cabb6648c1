/*
 * Registers each camera with its runtime's render world and converts points between world,
 * viewport and pixels. World points go through the view and projection matrices, while the way
 * back is worked out directly from the field of view or orthographic size. Both directions take
 * their aspect from the current target texture or screen, so results change when either is
 * resized.
 */
#include "engine/render/Camera.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderWorld.h"

namespace eng {

void Camera::Awake() { RenderWorld::Of(GetRuntime()).Cameras().Add(*this); }

Camera* Camera::Main() { return MainOf(Runtime::Current()); }

Camera* Camera::MainOf(Runtime& runtime) {
  for (Camera* c : RenderWorld::Of(runtime).Cameras().Live())
    if (c->IsActiveAndEnabled() && c->GetGameObject().CompareTag("MainCamera")) return c;
  return nullptr;
}

void Camera::SetNearClipPlane(float n) {
  // NaN and infinity fail the test and fall back to 0.01. Far is adjusted after near is settled:
  // with far at 1000, a near of 2000 moves far to 2000.01.
  near_ = std::isfinite(n) && n > 0.01f ? n : 0.01f;
  if (far_ <= near_) far_ = near_ + 0.01f;
}

void Camera::SetFarClipPlane(float f) {
  far_ = std::isfinite(f) && f > near_ ? f : near_ + 0.01f;
}

void Camera::Render() {
  ++renderRequests_;
  if (!RenderWorld::Of(GetRuntime()).HasFrontEnd()) MarkRenderDone();
}

int Camera::PixelWidth() const {
  return target_ ? target_->Width() : RenderWorld::Of(GetRuntime()).ScreenWidth();
}

int Camera::PixelHeight() const {
  return target_ ? target_->Height() : RenderWorld::Of(GetRuntime()).ScreenHeight();
}

float Camera::Aspect() const {
  const int h = PixelHeight();
  return h > 0 ? static_cast<float>(PixelWidth()) / h : 1.0f;
}

Mat4 Camera::WorldToCameraMatrix() const {
  const Transform& t = GetTransform();
  // Unit scale keeps the object's own scale from stretching the view.
  return Mat4::TRS(t.Position(), t.Rotation(), Vec3::One()).Inverse();
}

Mat4 Camera::ProjectionMatrix() const {
  if (orthographic_) return Mat4::Orthographic(orthographicSize_, Aspect(), near_, far_);
  return Mat4::Perspective(fieldOfView_, Aspect(), near_, far_);
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  const Vec3 view = WorldToCameraMatrix().MultiplyPoint3x4(world);
  const auto clip = ProjectionMatrix().Transform4(view);
  const float w = std::fabs(clip[3]) > 1e-6f ? clip[3] : 1e-6f;
  // The returned z is view depth, not clip depth, because ViewportToWorldPoint expects a distance
  // along the view direction there.
  return {clip[0] / w * 0.5f + 0.5f, clip[1] / w * 0.5f + 0.5f, view.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const Vec3 v = WorldToViewportPoint(world);
  return {v.x * PixelWidth(), v.y * PixelHeight(), v.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
  const Transform& t = GetTransform();
  const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
  Vec3 local;
  if (orthographic_) {
    local = {nx * orthographicSize_ * Aspect(), ny * orthographicSize_, viewport.z};
  } else {
    const float th = std::tan(Deg2Rad(fieldOfView_) * 0.5f);
    // With a 90 degree field of view th is 1, so viewport (1, 0.5) at depth 10 and aspect 2
    // becomes local (20, 0, 10).
    local = {nx * th * Aspect() * viewport.z, ny * th * viewport.z, viewport.z};
  }
  return t.Position() + t.Rotation() * local;
}

Ray Camera::ScreenPointToRay(Vec2 pixel) const {
  const Transform& t = GetTransform();
  const float w = static_cast<float>(PixelWidth()), h = static_cast<float>(PixelHeight());
  // A target without width or height yields 0 here, the middle of the view, instead of dividing by
  // zero.
  const float nx = (w > 0 ? pixel.x / w : 0.5f) * 2 - 1, ny = (h > 0 ? pixel.y / h : 0.5f) * 2 - 1;
  if (orthographic_) {
    const Vec3 origin = t.Position() + t.Rotation() * Vec3(nx * orthographicSize_ * Aspect(), ny * orthographicSize_, near_);
    return {origin, t.Forward()};
  }
  const float th = std::tan(Deg2Rad(fieldOfView_) * 0.5f);
  const Vec3 dir = (t.Rotation() * Vec3(nx * th * Aspect(), ny * th, 1)).Normalized();
  return {t.Position(), dir};
}

}  // namespace eng
