#pragma once
// A car's four wheel colliders and the four drawn wheels (left rear, right rear, left front,
// right front).
#include <array>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/physics/WheelCollider.h"

namespace game {

struct WheelConfig {
  eng::Ref<eng::WheelCollider> LeftRear, RightRear, LeftFront, RightFront;
  // The drawn wheels, in the order left rear, right rear, left front, right front.
  std::array<eng::Ref<eng::Transform>, 4> wheels;

  // The colliders in the order LeftRear, RightRear, LeftFront, RightFront (none when gone).
  std::array<eng::WheelCollider*, 4> Colliders() const {
    return {LeftRear.Get(), RightRear.Get(), LeftFront.Get(), RightFront.Get()};
  }
  static constexpr bool IsLeft(int i) { return i == 0 || i == 2; }
  static constexpr bool IsFront(int i) { return i >= 2; }
};

}  // namespace game
