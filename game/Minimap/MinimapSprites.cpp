/*
 * Draws the minimap's icons from distance functions and registers them by id. A function gives a
 * value for a point that is negative inside its shape: min joins shapes, and max with a negated
 * shape cuts that shape out. Paint takes the layers in order, later ones covering earlier ones,
 * and the badge icons share three discs under their own glyph.
 */
#include "game/Minimap/MinimapSprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/render/Sprites.h"
#include "engine/render/Texture.h"
#include "game/Misc/ShapeSprites.h"

namespace game {
namespace {

using eng::Rgba;
using eng::Vec2;

using shape_sprite::Box;
using shape_sprite::Circle;
using shape_sprite::Layer;
using shape_sprite::Paint;
using shape_sprite::Segment;
using shape_sprite::Triangle;

const Rgba kWhite{1, 1, 1, 1};
const Rgba kOutline{0.08f, 0.09f, 0.12f, 0.9f};

// A round badge: dark rim, coloured disc, white glyph.
std::vector<Layer> Badge(Rgba color, std::function<float(Vec2)> glyph) {
  // The radii 0.96, 0.84 and 0.72 leave a dark and a white ring, both 0.12 wide. The glyph has to
  // stay inside 0.72, as its white would merge with the white ring.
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
      // At the tail, y = -0.8, the notch reaches about 0.51 to each side and the body 0.72, which
      // leaves two barbs.
      const float notch = Triangle(p, {0, -0.28f}, {0.8f, -1.1f}, {-0.8f, -1.1f});
      // Subtracting grow moves the whole outline outward, into the notch as well; the dark layer
      // uses 0.1 and so shows as a rim around the yellow one.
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
      // Inside a window the negated distance is positive, so the point counts as outside the glyph
      // and the blue disc shows.
      return std::max(body, -std::min(front, back));
    }));
  }
  if (id == kMotorcycleIcon) {
    return Paint(pixels, Badge({0.62f, 0.28f, 0.86f, 1}, [](Vec2 p) {
      const float wheels = std::min(Circle(p, {-0.3f, -0.12f}, 0.17f), Circle(p, {0.3f, -0.12f}, 0.17f));
      const float frame = Box(p, {0, 0.05f}, {0.3f, 0.06f}, 0.03f);
      const float bars = Box(p, {0.22f, 0.2f}, {0.05f, 0.14f}, 0.02f);
      // The frame's ends reach the wheels' centres at x = 0.3 on either side, and the bars overlap
      // the frame, so the union is one silhouette.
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
      // The neck is cut after the join: if it were cut from the body alone, the sleeves' box would
      // fill it again.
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
  // The city picture's id is not listed, since BuildMinimapHud sets it from the loaded texture.
  for (std::string_view id : {kPlayerIcon, kOtherPlayerIcon, kCarIcon, kMotorcycleIcon, kPassengerIcon, kDestinationIcon,
                              kClothingShopIcon})
    sprites.Set(std::string(id), DrawMinimapIcon(id));
}

}  // namespace game
