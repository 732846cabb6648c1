#pragma once
// Small text helpers shared by roomd's services: hex of bytes, and the short join codes.
#include <cstddef>
#include <functional>
#include <string>

namespace roomd {

inline std::string HexOf(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Six characters without 0/O and 1/I: codes are read aloud and typed by hand.
inline std::string RandomJoinCode(const std::function<void(unsigned char*, std::size_t)>& random) {
  static const char* alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  unsigned char b[6];
  random(b, sizeof b);
  std::string code;
  for (unsigned char c : b) code += alphabet[c % 32];
  return code;
}

}  // namespace roomd
