#pragma once
// An integer grid key (the street-light grid uses cells of 50 x 50 metres).
#include <cstddef>
#include <cstdint>
#include <functional>

namespace game {

struct Vector2I {
  std::int32_t x = 0;
  std::int32_t y = 0;

  constexpr Vector2I() = default;
  constexpr Vector2I(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
  constexpr bool operator==(const Vector2I&) const = default;
};

}  // namespace game

template <>
struct std::hash<game::Vector2I> {
  std::size_t operator()(const game::Vector2I& v) const noexcept {
    const auto ux = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.x));
    const auto uy = static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.y));
    return std::hash<std::uint64_t>{}((ux << 32) | uy);
  }
};
