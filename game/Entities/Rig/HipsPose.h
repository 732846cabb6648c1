#pragma once
// The ragdoll's hips as the owner replicates them while the body is down, so every peer shows
// the body where it really lies. Wire layout, 21 bytes, little-endian: position x, y, z
// (3 x float32), rotation x, y, z, w (4 x int16, each component x 32767), active (u8: the
// owner's ragdoll is on; a peer drives its copy only then).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/net/Serialize.h"

namespace game {

struct HipsPose {
  eng::Vec3 position;
  std::int16_t rotation[4] = {0, 0, 0, 32767};
  std::uint8_t active = 0;

  static std::int16_t Pack(float c) {
    return static_cast<std::int16_t>(std::lround(std::clamp(c, -1.0f, 1.0f) * 32767.0f));
  }
  static HipsPose Of(eng::Vec3 p, eng::Quat q, bool on) {
    HipsPose h;
    h.position = p;
    const eng::Quat n = eng::Quat::Normalize(q);
    h.rotation[0] = Pack(n.x);
    h.rotation[1] = Pack(n.y);
    h.rotation[2] = Pack(n.z);
    h.rotation[3] = Pack(n.w);
    h.active = on ? 1 : 0;
    return h;
  }
  eng::Quat Rotation() const {
    return eng::Quat::Normalize(
        eng::Quat(rotation[0] / 32767.0f, rotation[1] / 32767.0f, rotation[2] / 32767.0f, rotation[3] / 32767.0f));
  }
  // A rotation at all (not every component zero).
  bool HasRotation() const { return rotation[0] || rotation[1] || rotation[2] || rotation[3]; }

  template <typename S>
  void Serialize(S& s) {
    s(position);
    s(rotation[0]);
    s(rotation[1]);
    s(rotation[2]);
    s(rotation[3]);
    s(active);
  }
  bool operator==(const HipsPose& o) const {
    return position == o.position && std::equal(rotation, rotation + 4, o.rotation) && active == o.active;
  }
};

}  // namespace game
