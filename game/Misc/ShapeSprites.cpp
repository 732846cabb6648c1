/*
 * Samples signed distances at each pixel's centre and blends the layers into a texture. The shape
 * functions share one convention, negative inside and zero on the edge, and Paint() turns the
 * distance into coverage, so a layer's function may combine several of them.
 */
#include "game/Misc/ShapeSprites.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace game::shape_sprite {

using eng::Rgba;
using eng::Vec2;

float Circle(Vec2 p, Vec2 c, float r) { return (p - c).Magnitude() - r; }
float Box(Vec2 p, Vec2 c, Vec2 half, float round) {
  // Measures from a core shrunk by `round`, which is taken off again at the end: the corners round
  // but the box keeps its size. Half 0.5 with round 0.1 measures from a core of 0.4.
  const Vec2 d{std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
  const Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
  return outside.Magnitude() + std::min(std::max(d.x, d.y), 0.0f) - round;
}
float Triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto edge = [&](Vec2 e0, Vec2 e1) {
    const Vec2 e = e1 - e0, w = p - e0;
    // The floor on the divisor avoids dividing by zero when two corners coincide.
    const float t = eng::Clamp01(Vec2::Dot(w, e) / std::max(Vec2::Dot(e, e), 1e-9f));
    return (w - e * t).Magnitude();
  };
  const float d = std::min({edge(a, b), edge(b, c), edge(c, a)});
  const auto side = [&](Vec2 e0, Vec2 e1) { return (e1.x - e0.x) * (p.y - e0.y) - (e1.y - e0.y) * (p.x - e0.x); };
  const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  // Inside means on the same side of all three edges; testing both signs is what allows either
  // winding.
  const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  return inside ? -d : d;
}

float Segment(Vec2 p, Vec2 a, Vec2 b, float r) {
  const Vec2 e = b - a, w = p - a;
  const float t = eng::Clamp01(Vec2::Dot(w, e) / std::max(Vec2::Dot(e, e), 1e-9f));
  return (w - e * t).Magnitude() - r;
}

std::shared_ptr<eng::Texture2D> Paint(int pixels, const std::vector<Layer>& layers) {
  auto t = eng::Texture2D::Create(pixels, pixels);
  const float px = 2.0f / pixels;
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      const Vec2 p{-1 + (x + 0.5f) * px, -1 + (y + 0.5f) * px};
      Rgba out{0, 0, 0, 0};
      for (const Layer& l : layers) {
        // Coverage fades over one pixel centred on the edge: a quarter pixel outside gives 0.25,
        // half a pixel or more gives 0.
        const float cover = eng::Clamp01(0.5f - l.shape(p) / px);
        if (cover <= 0) continue;
        const float a = l.color.a * cover;
        // Over, with straight alpha.
        const float ra = a + out.a * (1 - a);
        // `ra` is the divisor below, and a fully transparent layer over an empty pixel makes it 0.
        if (ra <= 0) continue;
        out = {(l.color.r * a + out.r * out.a * (1 - a)) / ra, (l.color.g * a + out.g * out.a * (1 - a)) / ra,
               (l.color.b * a + out.b * out.a * (1 - a)) / ra, ra};
      }
      t->SetPixel(x, y, out);
    }
  t->SetWrap(eng::TextureWrapMode::Clamp);
  t->Apply();
  return t;
}

}  // namespace game::shape_sprite
