#include "game/Minimap/MinimapSprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/render/Sprites.h"
#include "engine/render/Texture.h"

namespace game {
namespace {

using eng::Rgba;
using eng::Vec2;

// Shapes as signed distances (negative inside) in a frame of -1..1 across the icon, y up.
float Circle(Vec2 p, Vec2 c, float r) { return (p - c).Magnitude() - r; }
float Box(Vec2 p, Vec2 c, Vec2 half, float round = 0) {
  const Vec2 d{std::fabs(p.x - c.x) - half.x + round, std::fabs(p.y - c.y) - half.y + round};
  const Vec2 outside{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
  return outside.Magnitude() + std::min(std::max(d.x, d.y), 0.0f) - round;
}
// A triangle a-b-c (any winding).
float Triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  auto edge = [&](Vec2 e0, Vec2 e1) {
    const Vec2 e = e1 - e0, w = p - e0;
    const float t = eng::Clamp01(Vec2::Dot(w, e) / std::max(Vec2::Dot(e, e), 1e-9f));
    return (w - e * t).Magnitude();
  };
  const float d = std::min({edge(a, b), edge(b, c), edge(c, a)});
  const auto side = [&](Vec2 e0, Vec2 e1) { return (e1.x - e0.x) * (p.y - e0.y) - (e1.y - e0.y) * (p.x - e0.x); };
  const float s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  return inside ? -d : d;
}

// Layers drawn in order, each a shape and its colour.
struct Layer {
  std::function<float(Vec2)> shape;
  Rgba color;
};

std::shared_ptr<eng::Texture2D> Paint(int pixels, const std::vector<Layer>& layers) {
  auto t = eng::Texture2D::Create(pixels, pixels);
  const float px = 2.0f / pixels;
  for (int y = 0; y < pixels; ++y)
    for (int x = 0; x < pixels; ++x) {
      const Vec2 p{-1 + (x + 0.5f) * px, -1 + (y + 0.5f) * px};
      Rgba out{0, 0, 0, 0};
      for (const Layer& l : layers) {
        const float cover = eng::Clamp01(0.5f - l.shape(p) / px);
        if (cover <= 0) continue;
        const float a = l.color.a * cover;
        // Over, with straight alpha.
        const float ra = a + out.a * (1 - a);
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

const Rgba kWhite{1, 1, 1, 1};
const Rgba kOutline{0.08f, 0.09f, 0.12f, 0.9f};

// A round badge: dark rim, coloured disc, white glyph.
std::vector<Layer> Badge(Rgba color, std::function<float(Vec2)> glyph) {
  return {{[](Vec2 p) { return Circle(p, {0, 0}, 0.96f); }, kOutline},
          {[](Vec2 p) { return Circle(p, {0, 0}, 0.84f); }, kWhite},
          {[](Vec2 p) { return Circle(p, {0, 0}, 0.72f); }, color},
          {std::move(glyph), kWhite}};
}

}  // namespace

std::shared_ptr<eng::Texture2D> DrawMinimapIcon(std::string_view id, int pixels) {
  pixels = std::clamp(pixels, 8, 512);
  if (id == kPlayerIcon) {
    // An arrow pointing up (the way the character faces), notched at its tail.
    const auto arrow = [](Vec2 p, float grow) {
      const float body = Triangle(p, {0, 0.92f}, {0.72f, -0.8f}, {-0.72f, -0.8f});
      const float notch = Triangle(p, {0, -0.28f}, {0.8f, -1.1f}, {-0.8f, -1.1f});
      return std::max(body, -notch) - grow;
    };
    return Paint(pixels, {{[&](Vec2 p) { return arrow(p, 0.1f); }, kOutline},
                          {[&](Vec2 p) { return arrow(p, 0); }, {1.0f, 0.78f, 0.12f, 1}}});
  }
  if (id == kOtherPlayerIcon) {
    return Paint(pixels, {{[](Vec2 p) { return Circle(p, {0, 0}, 0.62f); }, kOutline},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.5f); }, {0.25f, 0.62f, 1.0f, 1}}});
  }
  if (id == kCarIcon) {
    // A car from above: body, and the windscreen and rear window cut out of it.
    return Paint(pixels, Badge({0.16f, 0.45f, 0.92f, 1}, [](Vec2 p) {
      const float body = Box(p, {0, 0}, {0.26f, 0.46f}, 0.12f);
      const float front = Box(p, {0, 0.16f}, {0.19f, 0.08f}, 0.03f);
      const float back = Box(p, {0, -0.26f}, {0.19f, 0.06f}, 0.03f);
      return std::max(body, -std::min(front, back));
    }));
  }
  if (id == kMotorcycleIcon) {
    return Paint(pixels, Badge({0.62f, 0.28f, 0.86f, 1}, [](Vec2 p) {
      const float wheels = std::min(Circle(p, {-0.3f, -0.12f}, 0.17f), Circle(p, {0.3f, -0.12f}, 0.17f));
      const float frame = Box(p, {0, 0.05f}, {0.3f, 0.06f}, 0.03f);
      const float bars = Box(p, {0.22f, 0.2f}, {0.05f, 0.14f}, 0.02f);
      return std::min({wheels, frame, bars});
    }));
  }
  if (id == kPassengerIcon) {
    return Paint(pixels, Badge({0.18f, 0.68f, 0.34f, 1}, [](Vec2 p) {
      const float head = Circle(p, {0, 0.22f}, 0.15f);
      const float body = Box(p, {0, -0.22f}, {0.24f, 0.2f}, 0.12f);
      return std::min(head, body);
    }));
  }
  if (id == kClothingShopIcon) {
    // A T-shirt: the body, the sleeves and the neck cut out of it.
    return Paint(pixels, Badge({0.9f, 0.3f, 0.55f, 1}, [](Vec2 p) {
      const float body = Box(p, {0, -0.08f}, {0.24f, 0.34f}, 0.04f);
      const float sleeves = Box(p, {0, 0.16f}, {0.46f, 0.1f}, 0.04f);
      const float neck = Circle(p, {0, 0.3f}, 0.12f);
      return std::max(std::min(body, sleeves), -neck);
    }));
  }
  if (id == kDestinationIcon) {
    return Paint(pixels, {{[](Vec2 p) { return Circle(p, {0, 0}, 0.96f); }, kOutline},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.84f); }, {0.9f, 0.16f, 0.16f, 1}},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.56f); }, kWhite},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.3f); }, {0.9f, 0.16f, 0.16f, 1}}});
  }
  return nullptr;
}

void RegisterMinimapSprites(eng::Runtime& rt) {
  eng::Sprites& sprites = eng::Sprites::Of(rt);
  for (std::string_view id : {kPlayerIcon, kOtherPlayerIcon, kCarIcon, kMotorcycleIcon, kPassengerIcon, kDestinationIcon,
                              kClothingShopIcon})
    sprites.Set(std::string(id), DrawMinimapIcon(id));
}

}  // namespace game
