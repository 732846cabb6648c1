#pragma once
// Ready-made rules for NetworkVariable::Validate and NetworkList::ValidateElement: what an
// owner may write, checked by the server before it stores or forwards the write.
#include <cmath>
#include <concepts>
#include <cstddef>

#include "engine/core/Math.h"

namespace eng::net {

inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// A rotation: finite and of about unit length (what an honest writer can produce).
inline bool IsRotation(const Quat& q) {
  if (!IsFinite(q)) return false;
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return n > 0.81f && n < 1.21f;
}

// Any finite value.
template <std::floating_point T>
auto Finite() {
  return [](const T& v) { return std::isfinite(v); };
}
// lo <= v <= hi (and finite, for floating point).
template <typename T>
auto InRange(T lo, T hi) {
  return [lo, hi](const T& v) {
    if constexpr (std::floating_point<T>)
      if (!std::isfinite(v)) return false;
    return v >= lo && v <= hi;
  };
}
// A position in a list of `count` entries; `allowNone` also accepts -1 ("none").
template <std::integral T>
auto IndexBelow(std::size_t count, bool allowNone = false) {
  return [count, allowNone](const T& v) {
    if (allowNone && v == T(-1)) return true;
    if constexpr (std::is_signed_v<T>)
      if (v < 0) return false;
    return static_cast<std::size_t>(v) < count;
  };
}
// A finite point inside an axis-aligned box.
inline auto InsideBox(Vec3 min, Vec3 max) {
  return [min, max](const Vec3& p) {
    return IsFinite(p) && p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
  };
}
// A finite position inside the world: the box of the runtime's network manager
// (NetworkManager::WorldMin / WorldMax, set by the game from its content). Rules run on the
// server inside its own runtime, so the box is that room's.
bool IsInsideWorld(const Vec3& p);
inline auto InsideWorld() {
  return [](const Vec3& p) { return IsInsideWorld(p); };
}
// A heading in degrees, as the transform syncs write it (0..360).
inline auto Heading() { return InRange(0.0f, 360.0f); }
// A text without control characters (line breaks, escapes, NUL), `allowEmpty` or not; the
// wire format already guarantees valid UTF-8 and the length.
template <typename Text>
auto PlainText(bool allowEmpty = false) {
  return [allowEmpty](const Text& t) {
    if (t.Empty()) return allowEmpty;
    for (char c : t.View())
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
  };
}
// Anything (for a value whose every bit pattern is meaningful, such as a bool or a set of
// flags that covers its whole type); say so where it is used.
template <typename T>
auto AnyValue() {
  return [](const T&) { return true; };
}

}  // namespace eng::net
