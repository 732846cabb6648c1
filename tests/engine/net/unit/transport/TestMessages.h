#pragma once
// Test messages that carry their sender and sequence and a pattern derived from both, so
// any loss, duplicate, reordering, truncation or mix-up of peers shows.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace eng::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes MakeMessage(std::uint32_t sender, std::uint32_t sequence, std::size_t size) {
  Bytes m(std::max<std::size_t>(size, 8));
  for (int i = 0; i < 4; ++i) {
    m[i] = static_cast<std::uint8_t>(sender >> (8 * i));
    m[4 + i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  }
  for (std::size_t i = 8; i < m.size(); ++i) {
    m[i] = static_cast<std::uint8_t>(i * 31 + sender * 7 + sequence * 13);
  }
  return m;
}
inline std::uint32_t SequenceOf(const Bytes& m) {
  return m.size() < 8 ? 0
                      : static_cast<std::uint32_t>(m[4] | m[5] << 8 | m[6] << 16 | m[7] << 24);
}

inline std::uint32_t SenderOf(const Bytes& m) {
  return m.size() < 8 ? 0xFFFFFFFFu
                      : static_cast<std::uint32_t>(m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24);
}

}  // namespace eng::test
