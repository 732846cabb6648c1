#pragma once
#include "engine/core/Math.h"

namespace game {

// The owner's pose of the vehicle for everyone else. Wire layout, 32 bytes, floats as raw
// little-endian IEEE values: velocity (signed forward speed, m/s), Position (x, y, z),
// Rotation (x, y, z, w).
struct VehicleInfo {
  float velocity = 0;
  eng::Vec3 Position;
  eng::Quat Rotation{0, 0, 0, 0};

  VehicleInfo() = default;
  VehicleInfo(float velocity_, eng::Vec3 position, eng::Quat rotation)
      : velocity(velocity_), Position(position), Rotation(rotation) {}

  template <typename S>
  void Serialize(S& s) {
    s(velocity);
    s(Position);
    s(Rotation);
  }
  bool operator==(const VehicleInfo&) const = default;
};

}  // namespace game
