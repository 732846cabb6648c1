/*
 * Draws the combat pictures from distance functions and registers them by id. Shapes are joined
 * with min, cut with max, and widened by subtracting from the distance; most pictures are a wider
 * dark layer with the white shape painted over it, which leaves a rim. RegisterCombatSprites runs
 * each id through DrawCombatSprite, so a new picture needs an entry in both.
 */
#include "game/Canvas/CombatSprites.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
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
const Rgba kRim{0.08f, 0.09f, 0.12f, 0.9f};

// `grow` widens the outline evenly: the rim layer uses 0.07 and the white fist over it 0.
float Fist(Vec2 p, float grow) {
  // Four knuckles over a palm, the thumb across the front.
  float d = Box(p, {0, -0.12f}, {0.42f, 0.36f}, 0.16f);
  // The centres fall at x = -0.3, -0.1, 0.1 and 0.3. With a radius of 0.13 and a step of 0.2
  // neighbours overlap, so no gap opens between them.
  for (int i = 0; i < 4; ++i) d = std::min(d, Circle(p, {-0.3f + 0.2f * i, 0.3f}, 0.13f));
  d = std::min(d, Box(p, {-0.05f, -0.02f}, {0.36f, 0.09f}, 0.08f));
  d = std::min(d, Box(p, {0.02f, -0.62f}, {0.26f, 0.2f}, 0.06f));
  return d - grow;
}

float Ghost(Vec2 p) {
  // A round head on a body whose hem waves.
  const float head = Circle(p, {0, 0.2f}, 0.5f);
  float body = Box(p, {0, -0.25f}, {0.5f, 0.45f});
  const float hem = -0.7f + 0.08f * std::cos(p.x * 9.5f);
  // Keeps only what lies above the hem, whose height swings between -0.78 and -0.62 across the
  // body.
  body = std::max(body, hem - p.y);
  const float eyes = std::min(Circle(p, {-0.18f, 0.25f}, 0.09f), Circle(p, {0.18f, 0.25f}, 0.09f));
  // The negated distance turns the eyes into holes in the joined head and body.
  return std::max(std::min(head, body), -eyes);
}

}  // namespace

std::shared_ptr<eng::Texture2D> DrawCombatSprite(std::string_view id, int pixels) {
  // A request for 4 pixels is drawn at 8, and one for 1000 at 512.
  pixels = std::clamp(pixels, 8, 512);
  if (id == kHandsSprite)
    return Paint(pixels, {{[](Vec2 p) { return Fist(p, 0.07f); }, kRim}, {[](Vec2 p) { return Fist(p, 0); }, kWhite}});
  if (id == kSlotSprite)
    return Paint(pixels, {{[](Vec2 p) { return Circle(p, {0, 0}, 0.97f); }, {1, 1, 1, 0.35f}},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.9f); }, {0.1f, 0.12f, 0.17f, 0.8f}}});
  if (id == kSlotSelectedSprite)
    return Paint(pixels, {{[](Vec2 p) { return Circle(p, {0, 0}, 0.97f); }, {1, 1, 1, 0.9f}},
                          {[](Vec2 p) { return Circle(p, {0, 0}, 0.88f); }, {0.96f, 0.55f, 0.12f, 0.92f}}});
  if (id == kHitSprite) {
    // Four short strokes around the centre, pointing at it.
    auto marks = [](Vec2 p, float r) {
      float d = 1e9f;
      for (int i = 0; i < 4; ++i) {
        // The strokes lie at 45, 135, 225 and 315 degrees, a diagonal cross with an open middle.
        const float a = eng::kPi * (0.25f + 0.5f * i);
        const Vec2 dir{std::cos(a), std::sin(a)};
        d = std::min(d, Segment(p, dir * 0.35f, dir * 0.85f, r));
      }
      return d;
    };
    // Both layers hold `marks` by reference, so they must not be kept beyond this block.
    return Paint(pixels, {{[&](Vec2 p) { return marks(p, 0.12f); }, kRim}, {[&](Vec2 p) { return marks(p, 0.07f); }, kWhite}});
  }
  if (id == kGhostSprite)
    return Paint(pixels, {{[](Vec2 p) { return Ghost(p) - 0.06f; }, kRim}, {[](Vec2 p) { return Ghost(p); }, kWhite}});
  return nullptr;
}

void RegisterCombatSprites(eng::Runtime& rt) {
  eng::Sprites& sprites = eng::Sprites::Of(rt);
  for (std::string_view id : {kHandsSprite, kSlotSprite, kSlotSelectedSprite, kHitSprite, kGhostSprite})
    sprites.Set(std::string(id), DrawCombatSprite(id));
}

}  // namespace game
