#pragma once
// Replicated text in a container of 32, 128 or 512 bytes: UTF-8 of at most 29, 125 or 509
// bytes. Longer text is cut at the last code-point boundary that fits, so a cut never leaves
// half a character; bytes that are not valid UTF-8 are replaced by '?'. On the wire: a packed
// byte length, then the bytes; a reader refuses a length over the capacity or invalid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Utf8.h"
#include "engine/net/Serialize.h"

namespace eng {

namespace fixedtext {
// `s` with every invalid byte replaced by '?', then cut to at most `maxBytes` on a
// code-point boundary.
std::string Sanitise(std::string_view s, std::size_t maxBytes);
}  // namespace fixedtext

template <std::size_t ContainerBytes>
class FixedString {
 public:
  static constexpr std::size_t Capacity = ContainerBytes - 3;

  FixedString() = default;
  explicit FixedString(std::string_view text) { Set(text); }
  explicit FixedString(const char* text) { Set(text ? std::string_view(text) : std::string_view()); }
  explicit FixedString(const std::string& text) { Set(text); }

  // Stores `text`, cut to the capacity on a code-point boundary. False if it had to be cut
  // or cleaned.
  bool Set(std::string_view text) {
    std::string clean = fixedtext::Sanitise(text, Capacity);
    bool exact = clean.size() == text.size() && clean == text;
    size_ = static_cast<std::uint16_t>(clean.size());
    for (std::size_t i = 0; i < size_; ++i) data_[i] = clean[i];
    return exact;
  }
  std::string_view View() const { return {data_, size_}; }
  std::string ToString() const { return std::string(View()); }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  friend bool operator==(const FixedString& a, const FixedString& b) { return a.View() == b.View(); }
  friend bool operator==(const FixedString& a, std::string_view b) { return a.View() == b; }

 private:
  char data_[Capacity] = {};
  std::uint16_t size_ = 0;
};

using FixedString32 = FixedString<32>;
using FixedString128 = FixedString<128>;
using FixedString512 = FixedString<512>;

template <std::size_t N>
struct NetTraits<FixedString<N>> {
  static void Write(NetWriter& w, const FixedString<N>& v) { w.Raw().WriteString(v.View()); }
  static void Read(NetReader& r, FixedString<N>& v) {
    auto bytes = r.Raw().ReadByteString(FixedString<N>::Capacity);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!r.Ok() || !utf8::IsValid(text)) {
      r.Fail();
      v = FixedString<N>();
      return;
    }
    v.Set(text);
  }
};

}  // namespace eng
