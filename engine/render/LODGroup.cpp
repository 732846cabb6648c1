/*
 * Picks which detail level of an object to draw from how tall it looks to a camera. ActiveLevel
 * compares RelativeScreenHeight with the levels' heights in order, and that height comes from the
 * local size and reference point, set by hand or by RecalculateBounds. Changing levels does not
 * refresh these two.
 */
#include "engine/render/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderWorld.h"

namespace eng {

void LODGroup::Awake() { RenderWorld::Of(GetRuntime()).LodGroups().Add(*this); }

void LODGroup::SetLODs(std::vector<LOD> levels) {
  for (LOD& l : levels) l.ScreenRelativeTransitionHeight = Clamp01(l.ScreenRelativeTransitionHeight);
  levels_ = std::move(levels);
}

void LODGroup::RecalculateBounds() {
  bool any = false;
  Bounds all;
  for (const LOD& l : levels_)
    for (const Ref<Renderer>& r : l.Renderers)
      if (Renderer* p = r.Get()) {
        const Bounds b = p->WorldBounds();
        if (!any) {
          all = b;
          any = true;
        } else {
          all.Encapsulate(b);
        }
      }
  // With no live renderer the previous size and reference point stay.
  if (!any) return;
  const Transform& t = GetTransform();
  reference_ = t.InverseTransformPoint(all.Center);
  const Vec3 s = all.Size();
  const Vec3 scale = t.LossyScale();
  const float maxScale = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
  // Divides out the largest scale because RelativeScreenHeight multiplies by it again.
  size_ = std::fmax(s.x, std::fmax(s.y, s.z)) / (maxScale > 0 ? maxScale : 1.0f);
}

float LODGroup::RelativeScreenHeight(const Camera& camera, float lodBias) const {
  const Transform& t = GetTransform();
  const Vec3 scale = t.LossyScale();
  const float maxScale = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
  const float worldSize = size_ * maxScale;
  if (camera.Orthographic()) return worldSize / (2.0f * camera.OrthographicSize()) * lodBias;
  const float distance = Vec3::Distance(t.TransformPoint(reference_), camera.GetTransform().Position());
  const float half = std::tan(Deg2Rad(camera.FieldOfView()) * 0.5f);
  if (distance <= 1e-4f) return kInfinity;
  // The view is 2 * distance * tan(fov / 2) high at that distance: size 2 at distance 10 with a 90
  // degree view gives 2 / 20 = 0.1.
  return worldSize / (2.0f * distance * half) * lodBias;
}

int LODGroup::ActiveLevel(const Camera& camera, float lodBias, int maximumLodLevel) const {
  if (levels_.empty()) return -1;
  if (forced_ >= 0) return std::min(forced_, LodCount() - 1);
  const float h = RelativeScreenHeight(camera, lodBias);
  // The first height reached wins, so heights must decrease. With 0.6, 0.3, 0.1 and h = 0.35 this
  // is level 1, or level 2 when maximumLodLevel is 2. A forced level skips that limit.
  for (int i = 0; i < LodCount(); ++i)
    if (h >= levels_[i].ScreenRelativeTransitionHeight) return std::max(i, std::min(maximumLodLevel, LodCount() - 1));
  return -1;
}

}  // namespace eng
