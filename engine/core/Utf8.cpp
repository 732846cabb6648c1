/*
 * Reads, writes and measures UTF-8 held in byte strings. Decode is the core: validation, repair,
 * counting and the boundary searches step through text with it, so they agree on where a code
 * point starts and on a bad byte being a unit of its own. Those loops end because Decode moves at
 * least one byte forward per call. Removing end markers compares raw bytes and decodes nothing.
 */
#include "engine/core/Utf8.h"

namespace eng::utf8 {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

char32_t Decode(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // The smallest value that needs `len` bytes, used below to catch overlong forms: C0 80 yields 0,
  // which is under 0x80, and is refused.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // Checked before the loop reads ahead, so a sequence cut off by the end of the text, such as a
  // lone E2, can't index past `s`.
  if (pos + static_cast<std::size_t>(len) > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if (!IsContinuation(b)) {
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes (0x03 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<std::size_t>(len);
  return cp;
}

void Append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValid(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t before = pos;
    const char32_t cp = Decode(s, pos);
    // A genuine U+FFFD is three bytes; a replacement for a bad byte advances by one.
    if (cp == kReplacement && pos - before == 1) return false;
  }
  return true;
}

std::string Sanitize(std::string_view s) {
  if (IsValid(s)) return std::string(s);
  std::string out;
  // The result can outgrow this, since a bad byte becomes the three bytes of U+FFFD; the string
  // then reallocates.
  out.reserve(s.size() + 8);
  std::size_t pos = 0;
  while (pos < s.size()) Append(out, Decode(s, pos));
  return out;
}

std::size_t CodePointCount(std::string_view s) {
  std::size_t n = 0, pos = 0;
  while (pos < s.size()) {
    Decode(s, pos);
    ++n;
  }
  return n;
}

// A replaced byte counts one unit because U+FFFD fits in 16 bits, while U+1F600 counts two.
std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0, pos = 0;
  while (pos < s.size()) n += Decode(s, pos) > 0xFFFF ? 2 : 1;
  return n;
}

bool IsBoundary(std::string_view s, std::size_t pos) {
  if (pos == 0 || pos >= s.size()) return pos <= s.size();
  // Walk from the last lead byte before `pos`: valid sequences decide, and a stray
  // continuation byte counts as a code point of its own (as Decode treats it).
  std::size_t start = pos;
  // Three steps back are enough: the longest sequence is a lead byte and three continuation bytes.
  int back = 0;
  while (start > 0 && back < 3 && IsContinuation(static_cast<unsigned char>(s[start]))) --start, ++back;
  std::size_t p = start;
  while (p < pos) Decode(s, p);
  // Decoding either lands on `pos` or jumps over it. For E2 82 AC and `pos` 1, the step from 0
  // ends at 3, so 1 is no boundary.
  return p == pos;
}

std::size_t PreviousBoundary(std::string_view s, std::size_t pos) {
  if (pos > s.size()) pos = s.size();
  if (pos == 0) return 0;
  // Starting one byte lower keeps the result strictly before `pos`.
  std::size_t p = pos - 1;
  while (p > 0 && !IsBoundary(s, p)) --p;
  return p;
}

std::size_t NextBoundary(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  // From a boundary, one decode step; from inside a sequence, the next boundary.
  if (IsBoundary(s, pos)) {
    Decode(s, pos);
    return pos;
  }
  while (pos < s.size() && !IsBoundary(s, pos)) ++pos;
  return pos;
}

std::string_view TruncateBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // Cutting C3 A9 to one byte moves the cut from 1 to 0 and gives an empty view.
  std::size_t cut = maxBytes;
  while (cut > 0 && !IsBoundary(s, cut)) --cut;
  return s.substr(0, cut);
}

std::string_view StripEndMarker(std::string_view s) {
  if (s.size() >= kEndMarker.size() && s.substr(s.size() - kEndMarker.size()) == kEndMarker)
    return s.substr(0, s.size() - kEndMarker.size());
  return s;
}

std::string RemoveEndMarkers(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    // Near the end substr returns fewer bytes, so a partial marker doesn't match and is kept.
    if (s.substr(pos, kEndMarker.size()) == kEndMarker) {
      pos += kEndMarker.size();
      continue;
    }
    out.push_back(s[pos++]);
  }
  return out;
}

}  // namespace eng::utf8
