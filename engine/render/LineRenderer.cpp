/*
 * Keeps a line's points, widths and colours, and works out its world points and box. Points are
 * stored as given; WorldPositions applies the object's matrix only when they are local, and
 * WorldBounds builds on its result.
 */
#include "engine/render/LineRenderer.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

namespace eng {

void LineRenderer::SetPositionCount(int n) { positions_.resize(n < 0 ? 0 : static_cast<std::size_t>(n)); }

void LineRenderer::SetPosition(int index, Vec3 p) {
  if (index < 0 || index >= PositionCount()) {
    Log::Error("{}: line position {} out of range ({} positions)", GetGameObject().Name(), index, PositionCount());
    return;
  }
  positions_[index] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
  if (index < 0 || index >= PositionCount()) return Vec3::Zero();
  return positions_[index];
}

float LineRenderer::WidthAt(float t) const {
  return LerpUnclamped(startWidth_, endWidth_, Clamp01(t)) * widthMultiplier_;
}

void LineRenderer::SetColors(Rgba start, Rgba end) {
  // Colour and alpha have separate keys, so each end's alpha is passed a second time.
  gradient_.SetKeys({{start, 0}, {end, 1}}, {{start.a, 0}, {end.a, 1}});
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (worldSpace_) return positions_;
  const Mat4 m = LocalToWorldMatrix(GetTransform());
  std::vector<Vec3> out;
  out.reserve(positions_.size());
  for (Vec3 p : positions_) out.push_back(m.MultiplyPoint3x4(p));
  return out;
}

Bounds LineRenderer::WorldBounds() const {
  auto pts = WorldPositions();
  if (pts.empty()) return Bounds(GetTransform().Position(), Vec3::Zero());
  Bounds b(pts[0], Vec3::Zero());
  for (Vec3 p : pts) b.Encapsulate(p);
  const float w = std::fmax(startWidth_, endWidth_) * widthMultiplier_;
  // Half the widest width is added on each side, since the ribbon may face any way: width 1 adds
  // 0.5 along each axis.
  b.Extents += Vec3(w, w, w) * 0.5f;
  return b;
}

}  // namespace eng
