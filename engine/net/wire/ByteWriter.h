#pragma once
// Appends values to a growing byte buffer in the wire format: fixed-size integers and floats
// little-endian, bools as one byte 0/1, "packed" integers as LEB128 (7 bits a byte, low
// groups first, high bit = more follows) with zig-zag for signed ones, byte strings as a
// packed length followed by the bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/CompilerQuirks.h"

namespace eng {

// Bytes a packed unsigned integer takes on the wire (1..10).
constexpr std::size_t PackedSize(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

constexpr std::uint64_t ZigZagEncode(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
constexpr std::int64_t ZigZagDecode(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::size_t reserve) { buffer_.reserve(reserve); }

  void WriteU8(std::uint8_t v) { buffer_.push_back(v); }
  void WriteU16(std::uint16_t v) { WriteLittle(v); }
  void WriteU32(std::uint32_t v) { WriteLittle(v); }
  void WriteU64(std::uint64_t v) { WriteLittle(v); }
  void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
  void WriteI16(std::int16_t v) { WriteLittle(static_cast<std::uint16_t>(v)); }
  void WriteI32(std::int32_t v) { WriteLittle(static_cast<std::uint32_t>(v)); }
  void WriteI64(std::int64_t v) { WriteLittle(static_cast<std::uint64_t>(v)); }
  void WriteF32(float v) { WriteLittle(std::bit_cast<std::uint32_t>(v)); }
  void WriteF64(double v) { WriteLittle(std::bit_cast<std::uint64_t>(v)); }
  void WriteBool(bool v) { WriteU8(v ? 1 : 0); }

  void WritePackedU64(std::uint64_t v) {
    while (v >= 0x80) {
      buffer_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    buffer_.push_back(static_cast<std::uint8_t>(v));
  }
  void WritePackedU32(std::uint32_t v) { WritePackedU64(v); }
  void WritePackedI64(std::int64_t v) { WritePackedU64(ZigZagEncode(v)); }
  void WritePackedI32(std::int32_t v) { WritePackedU64(ZigZagEncode(v)); }

  // Raw bytes, no length. (GCC 12 reports an overflowing copy in the vector's inlined insert
  // and push_back here: a known false positive of that compiler.)
  ENG_GCC_FALSE_POSITIVE_BEGIN("-Wstringop-overflow")
  void WriteBytes(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  ENG_GCC_FALSE_POSITIVE_END
  // Packed length, then the bytes.
  void WriteByteString(std::span<const std::uint8_t> bytes) {
    WritePackedU64(bytes.size());
    WriteBytes(bytes);
  }
  void WriteString(std::string_view text) {
    WriteByteString({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  // Overwrites a fixed-size field written earlier (headers whose value is known late).
  void PatchU8(std::size_t offset, std::uint8_t v) { PatchLittle(offset, v); }
  void PatchU16(std::size_t offset, std::uint16_t v) { PatchLittle(offset, v); }
  void PatchU32(std::size_t offset, std::uint32_t v) { PatchLittle(offset, v); }

  std::size_t Size() const { return buffer_.size(); }
  bool Empty() const { return buffer_.empty(); }
  std::span<const std::uint8_t> Data() const { return buffer_; }
  const std::vector<std::uint8_t>& Buffer() const { return buffer_; }
  std::vector<std::uint8_t> Take() { return std::exchange(buffer_, {}); }
  void Clear() { buffer_.clear(); }
  void Truncate(std::size_t size) {
    if (size < buffer_.size()) buffer_.resize(size);
  }

 private:
  // The same GCC 12 false positive as in WriteBytes.
  ENG_GCC_FALSE_POSITIVE_BEGIN("-Wstringop-overflow")
  template <typename T>
  void WriteLittle(T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      buffer_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
  }
  ENG_GCC_FALSE_POSITIVE_END
  template <typename T>
  void PatchLittle(std::size_t offset, T v) {
    if (offset + sizeof(T) > buffer_.size()) return;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      buffer_[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }

  std::vector<std::uint8_t> buffer_;
};

}  // namespace eng
