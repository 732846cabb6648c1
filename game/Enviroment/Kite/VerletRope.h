#pragma once
// The point masses and links of a kite's tail: a damped Verlet rope held together by
// fixed-length links.
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace game {

class Point {
 public:
  virtual ~Point() = default;
  eng::Vec3 position, lastPosition;
  bool isStatic = false;  // a static point does not move by itself
  float gravity = 0;      // reserved
  virtual void Step(float /*dt*/) {}
};

// A point of the tail: created at p moving with v per step.
class TailPoint final : public Point {
 public:
  TailPoint(eng::Vec3 p, eng::Vec3 v) {
    position = p;
    lastPosition = p - v;
  }
  // velocity = (position - last) x 0.6; then gravity: 9.8 x 0.1 x dt downwards.
  void Step(float dt) override;
};

class VerletStick {
 public:
  VerletStick(Point* a, Point* b, float length) : A(a), B(b), length(length) {}
  virtual ~VerletStick() = default;
  Point* A;
  Point* B;
  float length;
  // Both ends move half the error each.
  virtual void UpdateStick();
};

// The tail's link: only B moves, to `length` from A (the rope hangs from its first point).
class Stick final : public VerletStick {
 public:
  using VerletStick::VerletStick;
  void UpdateStick() override;
};

}  // namespace game
