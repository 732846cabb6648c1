#pragma once
// Seeded random numbers, one generator per runtime (xoshiro128**), the same sequence for the
// same seed on every machine.
#include <cstdint>

namespace eng {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { Seed(seed); }
  void Seed(std::uint64_t seed);

  // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // Float in [min, max] (both inclusive); min when max <= min.
  float Range(float min, float max);
  // Float in [0, 1].
  float Value();
  std::uint32_t NextU32();

 private:
  std::uint32_t s_[4];
};

}  // namespace eng
