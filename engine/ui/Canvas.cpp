#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiWorld.h"

namespace eng {

float Canvas::ScaleFor(Vec2 screenSize) const {
  if (ScaleMode == CanvasScaleMode::ConstantPixelSize) return ScaleFactor > 0 ? ScaleFactor : 1;
  if (!(ReferenceResolution.x > 0) || !(ReferenceResolution.y > 0) || !(screenSize.x > 0) || !(screenSize.y > 0))
    return 1;
  const float sw = screenSize.x / ReferenceResolution.x, sh = screenSize.y / ReferenceResolution.y;
  switch (ScreenMatch) {
    case CanvasScreenMatch::Expand: return std::min(sw, sh);
    case CanvasScreenMatch::Shrink: return std::max(sw, sh);
    case CanvasScreenMatch::MatchWidthOrHeight: break;
  }
  // Blending in log space keeps the result symmetric: a screen twice as wide and half as
  // tall as the reference gives 1 at a match of 0.5.
  const float lw = std::log2(sw), lh = std::log2(sh);
  const float m = Clamp01(MatchWidthOrHeight);
  return std::exp2(lw + (lh - lw) * m);
}

bool Canvas::IsRootCanvas() const {
  for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (t->GetGameObject().GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::Awake() {
  RectOf(GetGameObject());
  UiWorld::Of(GetRuntime()).Register(*this);
}
void Canvas::OnDestroy() { UiWorld::Of(GetRuntime()).Unregister(*this); }

}  // namespace eng
