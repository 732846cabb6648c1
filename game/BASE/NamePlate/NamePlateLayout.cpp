/*
 * Computes the screen rectangle, font size and opacity of every plate without touching any UI
 * object. A first pass projects and sizes each plate on its own, leaving those it rejects at the
 * default, invisible view. A second pass walks them from nearest to farthest and dims those that
 * overlap a nearer one, so it needs every rectangle finished first. Results stay in input order,
 * because only an index list is sorted.
 */
#include "game/BASE/NamePlate/NamePlateLayout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace game {

namespace {
// x is the centre and y the bottom edge. Strict comparisons mean touching plates do not overlap:
// two 100 wide at x = 100 and x = 200 meet at 150 and both stay.
bool Overlap(const NamePlateView& a, const NamePlateView& b) {
  const float ax0 = a.position.x - a.size.x * 0.5f, ax1 = a.position.x + a.size.x * 0.5f;
  const float bx0 = b.position.x - b.size.x * 0.5f, bx1 = b.position.x + b.size.x * 0.5f;
  const float ay0 = a.position.y, ay1 = a.position.y + a.size.y;
  const float by0 = b.position.y, by1 = b.position.y + b.size.y;
  return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1;
}
}  // namespace

std::vector<NamePlateView> LayoutNamePlates(const eng::Camera& camera, eng::Vec2 screen,
                                            const std::vector<NamePlateInput>& plates, const NamePlateLook& look) {
  std::vector<NamePlateView> out(plates.size());
  // Written as a negated test so that NaN is refused as well as zero.
  if (!(screen.x > 0) || !(screen.y > 0)) return out;
  // A 2160-pixel screen gives 2, so fonts range from 32 to 60; a 360-pixel one is held at 0.5.
  const float uiScale = std::clamp(screen.y / 1080.0f, 0.5f, 3.0f);
  const float minFont = look.MinFontPixels * uiScale, maxFont = look.MaxFontPixels * uiScale;
  // Pixels per metre at one metre of depth.
  const float focal = screen.y / (2 * std::tan(eng::Deg2Rad(camera.FieldOfView()) * 0.5f));
  const eng::Vec3 eye = camera.GetTransform().Position();

  for (std::size_t i = 0; i < plates.size(); ++i) {
    NamePlateView& v = out[i];
    const eng::Vec3 vp = camera.WorldToViewportPoint(plates[i].anchor);
    // Set before any rejection, since both this sort and the caller's read the distance of hidden
    // plates too.
    v.distance = (plates[i].anchor - eye).Magnitude();
    // Behind the camera (or too close to it to project sensibly), or out of range.
    if (!(vp.z > camera.NearClipPlane()) || !std::isfinite(vp.x) || !std::isfinite(vp.y)) continue;
    if (!(v.distance <= look.MaxDistance)) continue;
    // With a 60 degree view on 1080 pixels focal is about 935: at 10 m deep the text is 18.7
    // pixels, at 5 m 37.4 is cut to 30, at 20 m 9.4 is raised to 16.
    v.fontSize = std::clamp(look.TextHeightMetres * focal / vp.z, minFont, maxFont);
    const float letters = static_cast<float>(std::max(plates[i].characters, 1));
    // Ten letters at 20 pixels give 20 * (6 + 1.4) = 148 wide and 20 * 1.5 = 30 high. An empty
    // name is sized as one letter.
    v.size = {v.fontSize * (letters * look.CharWidth + 2 * look.PaddingX), v.fontSize * (1 + 2 * look.PaddingY)};
    v.position = {vp.x * screen.x, vp.y * screen.y + look.GapPixels * uiScale};
    const bool onScreen = v.position.x + v.size.x * 0.5f > 0 && v.position.x - v.size.x * 0.5f < screen.x &&
                          v.position.y + v.size.y > 0 && v.position.y < screen.y;
    if (!onScreen) continue;
    const float fadeFrom = look.MaxDistance - std::max(look.FadeDistance, 0.0f);
    // By default fading starts at 32 m, and 36 m gives 0.5. A FadeDistance of zero or less makes
    // fadeFrom equal MaxDistance, so the division is never reached.
    v.alpha = v.distance <= fadeFrom ? 1.0f : std::clamp((look.MaxDistance - v.distance) / look.FadeDistance, 0.0f, 1.0f);
    v.visible = true;
  }

  // Nearest first: a plate that would cover one nearer than it gives way.
  std::vector<std::size_t> order(out.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return out[a].distance < out[b].distance; });
  for (std::size_t k = 0; k < order.size(); ++k) {
    NamePlateView& far = out[order[k]];
    if (!far.visible) continue;
    for (std::size_t j = 0; j < k; ++j) {
      const NamePlateView& near = out[order[j]];
      // Only a plate that is itself seen hides the ones behind it.
      if (near.visible && near.alpha > look.CoveredAlpha && Overlap(far, near)) {
        // The minimum keeps a range fade that is already fainter than CoveredAlpha.
        far.alpha = std::min(far.alpha, look.CoveredAlpha);
        break;
      }
    }
  }
  return out;
}

}  // namespace game
