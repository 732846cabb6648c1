#pragma once
// 16-bit wrapping sequence numbers: `a` is newer than `b` when it is less than half the
// number space ahead of it.
#include <cstdint>

namespace eng {

constexpr std::int32_t SequenceDiff(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}
constexpr bool SequenceNewer(std::uint16_t a, std::uint16_t b) { return SequenceDiff(a, b) > 0; }

}  // namespace eng
