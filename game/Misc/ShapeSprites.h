#pragma once
// Small pictures painted from shapes: signed distances (negative inside) in a frame of -1..1
// across the picture, y up, laid over each other in order with smooth edges. The HUD's and the
// minimap's icons are made this way.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Texture2D;
}

namespace game::shape_sprite {

float Circle(eng::Vec2 p, eng::Vec2 c, float r);
float Box(eng::Vec2 p, eng::Vec2 c, eng::Vec2 half, float round = 0);
// A triangle a-b-c (any winding).
float Triangle(eng::Vec2 p, eng::Vec2 a, eng::Vec2 b, eng::Vec2 c);
// A stroke from a to b, `r` thick on each side.
float Segment(eng::Vec2 p, eng::Vec2 a, eng::Vec2 b, float r);

// Layers drawn in order, each a shape and its colour.
struct Layer {
  std::function<float(eng::Vec2)> shape;
  eng::Rgba color;
};

// A square picture of `pixels` a side, clamped at its edges.
std::shared_ptr<eng::Texture2D> Paint(int pixels, const std::vector<Layer>& layers);

}  // namespace game::shape_sprite
