#pragma once
// Cameras. Those without a target texture draw to the screen in depth order (lowest first);
// a camera with a target texture draws into it every frame while enabled, or once per
// Render() request when disabled (for pictures taken on demand).
//
// View space looks along the camera's forward (+Z), Y up, X right (left-handed, like the
// world). Screen coordinates are pixels from the bottom-left corner.
#include <cstdint>
#include <memory>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Matrix4.h"
#include "engine/render/Texture.h"

namespace eng {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

struct Ray {
  Vec3 Origin;
  Vec3 Direction;  // unit length
  Vec3 GetPoint(float distance) const { return Origin + Direction * distance; }
};

class Camera : public Component {
 public:
  void Awake() override;

  // The first active, enabled camera tagged "MainCamera" (null if none).
  static Camera* Main();
  static Camera* MainOf(Runtime& runtime);

  float FieldOfView() const { return fieldOfView_; }  // vertical, degrees
  void SetFieldOfView(float f) { fieldOfView_ = Clamp(f, 1.0f, 179.0f); }
  float NearClipPlane() const { return near_; }
  float FarClipPlane() const { return far_; }
  // Near is kept above 0.01 and far above near.
  void SetNearClipPlane(float n);
  void SetFarClipPlane(float f);
  bool Orthographic() const { return orthographic_; }
  void SetOrthographic(bool o) { orthographic_ = o; }
  float OrthographicSize() const { return orthographicSize_; }  // half height, metres
  void SetOrthographicSize(float s) { orthographicSize_ = s > 0 ? s : 0.01f; }
  // Layers it sees: bit i for layer i.
  int CullingMask() const { return cullingMask_; }
  void SetCullingMask(int mask) { cullingMask_ = mask; }
  bool SeesLayer(int layer) const { return layer >= 0 && layer < 32 && (cullingMask_ >> layer) & 1; }
  CameraClearFlags ClearFlags() const { return clearFlags_; }
  void SetClearFlags(CameraClearFlags f) { clearFlags_ = f; }
  Rgba BackgroundColor() const { return background_; }
  void SetBackgroundColor(Rgba c) { background_ = c; }
  float Depth() const { return depth_; }
  void SetDepth(float d) { depth_ = d; }
  const std::shared_ptr<RenderTexture>& TargetTexture() const { return target_; }
  void SetTargetTexture(std::shared_ptr<RenderTexture> t) { target_ = std::move(t); }

  // Asks for one render into the target texture (even while disabled); the front end
  // serves it, and a runtime without a front end counts it as served at once.
  void Render();
  std::uint64_t RenderRequests() const { return renderRequests_; }
  std::uint64_t RendersDone() const { return rendersDone_; }
  bool HasPendingRender() const { return renderRequests_ > rendersDone_; }
  void MarkRenderDone() { rendersDone_ = renderRequests_; }

  // Width / height of what it draws into: the target texture, else the screen.
  float Aspect() const;
  int PixelWidth() const;
  int PixelHeight() const;

  Mat4 WorldToCameraMatrix() const;
  Mat4 ProjectionMatrix() const;  // for Aspect()
  Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * WorldToCameraMatrix(); }
  // Pixels from the bottom left, z = distance along the view direction.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // 0..1 across the view, z = distance along the view direction.
  Vec3 WorldToViewportPoint(Vec3 world) const;
  // A ray from the camera through a pixel.
  Ray ScreenPointToRay(Vec2 pixel) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;

 private:
  float fieldOfView_ = 60.0f;
  float near_ = 0.3f;
  float far_ = 1000.0f;
  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  int cullingMask_ = -1;
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
  Rgba background_{0.19f, 0.30f, 0.47f, 0.0f};
  float depth_ = 0;
  std::shared_ptr<RenderTexture> target_;
  std::uint64_t renderRequests_ = 0, rendersDone_ = 0;
};

}  // namespace eng
