#pragma once
// A character's replicated pose: world position and heading. Wire layout, 16 bytes,
// little-endian: position x, y, z (3 x float32), then rotation (float32, yaw in degrees
// 0..360).
#include "engine/core/Math.h"
#include "engine/net/Serialize.h"

namespace game {

struct TransformSync {
  eng::Vec3 position;
  float rotation = 0;

  TransformSync() = default;
  TransformSync(eng::Vec3 position_, float rotation_) : position(position_), rotation(rotation_) {}

  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation);
  }
  bool operator==(const TransformSync&) const = default;
};

}  // namespace game
