#pragma once
// Reads the wire format of ByteWriter from untrusted bytes. Every read is bounds-checked:
// the first failure (past the end, a malformed packed integer, a bool that is not 0/1, a
// length over its cap) makes Ok() false for good, and that read and every later one return
// zero / empty. Lengths are checked against the cap and the bytes left before anything is
// allocated, so a forged length cannot make us reserve memory.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/net/wire/ByteWriter.h"

namespace eng {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool Ok() const { return ok_; }
  // Marks the input malformed (callers use it for semantic errors found after a read).
  void Fail() {
    ok_ = false;
    pos_ = data_.size();
  }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }
  // True when reading went well and consumed everything (strict decoders end with it).
  bool Finish() {
    if (!AtEnd()) Fail();
    return ok_;
  }

  std::uint8_t ReadU8() { return ReadLittle<std::uint8_t>(); }
  std::uint16_t ReadU16() { return ReadLittle<std::uint16_t>(); }
  std::uint32_t ReadU32() { return ReadLittle<std::uint32_t>(); }
  std::uint64_t ReadU64() { return ReadLittle<std::uint64_t>(); }
  std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
  std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
  std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
  std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }
  float ReadF32() { return std::bit_cast<float>(ReadU32()); }
  double ReadF64() { return std::bit_cast<double>(ReadU64()); }
  bool ReadBool() {
    std::uint8_t b = ReadU8();
    if (b > 1) {
      Fail();
      return false;
    }
    return b == 1;
  }

  // LEB128. Rejects more than 10 bytes, bits beyond 64 and non-canonical (overlong)
  // encodings, so every value has exactly one encoding.
  std::uint64_t ReadPackedU64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      if (!ok_ || pos_ >= data_.size()) {
        Fail();
        return 0;
      }
      std::uint8_t b = data_[pos_++];
      if (i == 9 && b > 1) break;             // would overflow 64 bits
      if (i > 0 && b == 0) break;             // overlong: a trailing zero group
      value |= static_cast<std::uint64_t>(b & 0x7f) << (7 * i);
      if ((b & 0x80) == 0) return value;
    }
    Fail();
    return 0;
  }
  std::uint32_t ReadPackedU32() { return Narrow<std::uint32_t>(ReadPackedU64()); }
  std::uint16_t ReadPackedU16() { return Narrow<std::uint16_t>(ReadPackedU64()); }
  std::int64_t ReadPackedI64() { return ok_ ? ZigZagDecode(ReadPackedU64()) : 0; }
  std::int32_t ReadPackedI32() {
    std::int64_t v = ReadPackedI64();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      Fail();
      return 0;
    }
    return static_cast<std::int32_t>(v);
  }

  // The next `count` bytes as a view into the input (empty on failure).
  std::span<const std::uint8_t> ReadSpan(std::size_t count) {
    if (!ok_ || count > Remaining()) {
      Fail();
      return {};
    }
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
  }
  // Fills `out` exactly; false (and zeroes) on failure.
  bool ReadBytes(std::span<std::uint8_t> out) {
    auto in = ReadSpan(out.size());
    if (!ok_) {
      for (auto& b : out) b = 0;
      return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
    return true;
  }
  // A packed length (at most `maxLength`) and that many bytes, as a view.
  std::span<const std::uint8_t> ReadByteString(std::size_t maxLength) {
    std::uint64_t length = ReadPackedU64();
    if (!ok_ || length > maxLength || length > Remaining()) {
      Fail();
      return {};
    }
    return ReadSpan(static_cast<std::size_t>(length));
  }
  bool ReadByteString(std::vector<std::uint8_t>& out, std::size_t maxLength) {
    auto in = ReadByteString(maxLength);
    if (!ok_) {
      out.clear();
      return false;
    }
    out.assign(in.begin(), in.end());
    return true;
  }
  bool ReadString(std::string& out, std::size_t maxLength) {
    auto in = ReadByteString(maxLength);
    if (!ok_) {
      out.clear();
      return false;
    }
    out.assign(reinterpret_cast<const char*>(in.data()), in.size());
    return true;
  }
  void Skip(std::size_t count) { ReadSpan(count); }

 private:
  template <typename T>
  T ReadLittle() {
    if (!ok_ || Remaining() < sizeof(T)) {
      Fail();
      return 0;
    }
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      v = static_cast<T>(v | (static_cast<T>(data_[pos_ + i]) << (8 * i)));
    }
    pos_ += sizeof(T);
    return v;
  }
  template <typename T>
  T Narrow(std::uint64_t v) {
    if (!ok_ || v > std::numeric_limits<T>::max()) {
      Fail();
      return 0;
    }
    return static_cast<T>(v);
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace eng
