#pragma once
// One serialise function per record, used for both directions.
//
//   struct TransformSync {
//     Vec3 position;
//     float rotation = 0;
//     template <typename S> void Serialize(S& s) { s(position); s(rotation); }
//     bool operator==(const TransformSync&) const = default;
//   };
//
// `S` is NetWriter when sending and NetReader when receiving. `s(field)` writes a field in its
// fixed layout: bool 1 byte (0/1), integers and enums raw little-endian at their own width,
// float/double raw IEEE little-endian, Vec2/Vec3/Quat/Rgba as their floats in order (x y z w,
// r g b a), nested records through their own Serialize, std::string as a 32-bit byte length
// and the bytes, FixedString as a packed length and the bytes, Packed<T> as a packed integer.
// `s.Packed(intField)` writes a plain integer field packed (LEB128, zig-zag when signed);
// `s.Array(vector, maxCount)` a packed count and the elements. A reader that meets bad input
// stops for good (Ok() false) and every later read gives zero; a record may reject values
// itself with `s.Fail()` (a no-op on the writer), e.g. `if (S::IsReading && index > 8) s.Fail();`.
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {

// An integer sent in the packed (variable-length) encoding.
template <std::integral T>
struct Packed {
  T value{};
  constexpr Packed() = default;
  constexpr Packed(T v) : value(v) {}
  constexpr operator T() const { return value; }
  constexpr bool operator==(const Packed&) const = default;
};

// The longest std::string a reader accepts (bytes).
inline constexpr std::size_t kMaxNetStringBytes = 64 * 1024;

template <typename T>
struct NetTraits;  // specialised below; records use their Serialize member

class NetWriter;
class NetReader;

template <typename T>
concept NetRecord = requires(T& t, NetWriter& w, NetReader& r) {
  t.Serialize(w);
  t.Serialize(r);
};

template <typename T>
concept NetSerializable = NetRecord<T> || requires(NetWriter& w, NetReader& r, const T& c, T& m) {
  NetTraits<T>::Write(w, c);
  NetTraits<T>::Read(r, m);
};

class NetWriter {
 public:
  static constexpr bool IsReading = false;
  explicit NetWriter(ByteWriter& out) : out_(out) {}

  template <typename T>
  void operator()(const T& v) {
    if constexpr (NetRecord<T>)
      const_cast<T&>(v).Serialize(*this);
    else
      NetTraits<T>::Write(*this, v);
  }
  template <std::integral I>
  void Packed(const I& v) {
    if constexpr (std::is_same_v<I, bool>)
      out_.WriteBool(v);
    else if constexpr (std::is_signed_v<I>)
      out_.WritePackedI64(v);
    else
      out_.WritePackedU64(v);
  }
  template <typename T>
  void Array(const std::vector<T>& v, std::size_t maxCount) {
    out_.WritePackedU64(v.size());
    for (const T& e : v) (*this)(e);
  }
  template <typename T, std::size_t N>
  void Array(const std::array<T, N>& v) {
    for (const T& e : v) (*this)(e);
  }
  void Fail() {}
  bool Ok() const { return true; }
  ByteWriter& Raw() { return out_; }

 private:
  ByteWriter& out_;
};

class NetReader {
 public:
  static constexpr bool IsReading = true;
  explicit NetReader(ByteReader& in) : in_(in) {}

  template <typename T>
  void operator()(T& v) {
    if constexpr (NetRecord<T>)
      v.Serialize(*this);
    else
      NetTraits<T>::Read(*this, v);
  }
  template <std::integral I>
  void Packed(I& v) {
    if constexpr (std::is_same_v<I, bool>) {
      v = in_.ReadBool();
    } else if constexpr (std::is_signed_v<I>) {
      std::int64_t x = in_.ReadPackedI64();
      if (x < std::numeric_limits<I>::min() || x > std::numeric_limits<I>::max()) {
        in_.Fail();
        x = 0;
      }
      v = static_cast<I>(x);
    } else {
      std::uint64_t x = in_.ReadPackedU64();
      if (x > std::numeric_limits<I>::max()) {
        in_.Fail();
        x = 0;
      }
      v = static_cast<I>(x);
    }
  }
  template <typename T>
  void Array(std::vector<T>& v, std::size_t maxCount) {
    std::uint64_t n = in_.ReadPackedU64();
    // Every element takes at least one byte, so a count beyond the bytes left is forged.
    if (!in_.Ok() || n > maxCount || n > in_.Remaining()) {
      in_.Fail();
      v.clear();
      return;
    }
    v.resize(static_cast<std::size_t>(n));
    for (T& e : v) (*this)(e);
  }
  template <typename T, std::size_t N>
  void Array(std::array<T, N>& v) {
    for (T& e : v) (*this)(e);
  }
  void Fail() { in_.Fail(); }
  bool Ok() const { return in_.Ok(); }
  ByteReader& Raw() { return in_; }

 private:
  ByteReader& in_;
};

// ---- Fixed layouts of the basic types --------------------------------------------------------

template <typename T>
  requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
struct NetTraits<T> {
  static void Write(NetWriter& w, const T& v) {
    ByteWriter& o = w.Raw();
    if constexpr (std::is_same_v<T, bool>) {
      o.WriteBool(v);
    } else if constexpr (std::is_enum_v<T>) {
      NetTraits<std::underlying_type_t<T>>::Write(w, static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_same_v<T, float>) {
      o.WriteF32(v);
    } else if constexpr (std::is_same_v<T, double>) {
      o.WriteF64(v);
    } else if constexpr (sizeof(T) == 1) {
      o.WriteU8(static_cast<std::uint8_t>(v));
    } else if constexpr (sizeof(T) == 2) {
      o.WriteU16(static_cast<std::uint16_t>(v));
    } else if constexpr (sizeof(T) == 4) {
      o.WriteU32(static_cast<std::uint32_t>(v));
    } else {
      static_assert(sizeof(T) == 8);
      o.WriteU64(static_cast<std::uint64_t>(v));
    }
  }
  static void Read(NetReader& r, T& v) {
    ByteReader& i = r.Raw();
    if constexpr (std::is_same_v<T, bool>) {
      v = i.ReadBool();
    } else if constexpr (std::is_enum_v<T>) {
      std::underlying_type_t<T> u{};
      NetTraits<std::underlying_type_t<T>>::Read(r, u);
      v = static_cast<T>(u);
    } else if constexpr (std::is_same_v<T, float>) {
      v = i.ReadF32();
    } else if constexpr (std::is_same_v<T, double>) {
      v = i.ReadF64();
    } else if constexpr (sizeof(T) == 1) {
      v = static_cast<T>(i.ReadU8());
    } else if constexpr (sizeof(T) == 2) {
      v = static_cast<T>(i.ReadU16());
    } else if constexpr (sizeof(T) == 4) {
      v = static_cast<T>(i.ReadU32());
    } else {
      v = static_cast<T>(i.ReadU64());
    }
  }
};

template <std::integral T>
struct NetTraits<Packed<T>> {
  static void Write(NetWriter& w, const Packed<T>& v) { w.Packed(v.value); }
  static void Read(NetReader& r, Packed<T>& v) { r.Packed(v.value); }
};

template <>
struct NetTraits<Vec2> {
  static void Write(NetWriter& w, const Vec2& v) { w(v.x), w(v.y); }
  static void Read(NetReader& r, Vec2& v) { r(v.x), r(v.y); }
};
template <>
struct NetTraits<Vec3> {
  static void Write(NetWriter& w, const Vec3& v) { w(v.x), w(v.y), w(v.z); }
  static void Read(NetReader& r, Vec3& v) { r(v.x), r(v.y), r(v.z); }
};
template <>
struct NetTraits<Quat> {
  static void Write(NetWriter& w, const Quat& v) { w(v.x), w(v.y), w(v.z), w(v.w); }
  static void Read(NetReader& r, Quat& v) { r(v.x), r(v.y), r(v.z), r(v.w); }
};
template <>
struct NetTraits<Rgba> {
  static void Write(NetWriter& w, const Rgba& v) { w(v.r), w(v.g), w(v.b), w(v.a); }
  static void Read(NetReader& r, Rgba& v) { r(v.r), r(v.g), r(v.b), r(v.a); }
};

template <>
struct NetTraits<std::string> {
  static void Write(NetWriter& w, const std::string& v) {
    w.Raw().WriteU32(static_cast<std::uint32_t>(v.size()));
    w.Raw().WriteBytes({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
  }
  static void Read(NetReader& r, std::string& v) {
    std::uint32_t n = r.Raw().ReadU32();
    if (n > kMaxNetStringBytes) r.Fail();
    auto bytes = r.Raw().ReadSpan(r.Ok() ? n : 0);
    if (!r.Ok()) {
      v.clear();
      return;
    }
    v.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

template <typename T, std::size_t N>
struct NetTraits<std::array<T, N>> {
  static void Write(NetWriter& w, const std::array<T, N>& v) { w.Array(v); }
  static void Read(NetReader& r, std::array<T, N>& v) { r.Array(v); }
};

// ---- Helpers used by the replication layer ------------------------------------------------

template <NetSerializable T>
void NetWrite(ByteWriter& out, const T& v) {
  NetWriter w(out);
  w(v);
}
// Reads one value; false when the bytes were malformed (`v` is then not to be used).
template <NetSerializable T>
bool NetRead(ByteReader& in, T& v) {
  NetReader r(in);
  r(v);
  return in.Ok();
}

// Value comparison used to decide whether a write is a change: operator== where the type
// has one (a NaN float equals a NaN float of the same bits, so it is not resent forever),
// otherwise the serialised bytes.
template <NetSerializable T>
bool NetEquals(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (a != a || b != b) return std::memcmp(&a, &b, sizeof(T)) == 0;
    return a == b;
  } else if constexpr (std::equality_comparable<T>) {
    return a == b;
  } else {
    ByteWriter wa, wb;
    NetWrite(wa, a);
    NetWrite(wb, b);
    return wa.Buffer() == wb.Buffer();
  }
}

}  // namespace eng
