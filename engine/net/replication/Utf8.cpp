#include "engine/net/FixedString.h"

namespace eng::fixedtext {

std::string Sanitise(std::string_view s, std::size_t maxBytes) {
  static constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size() < maxBytes ? s.size() : maxBytes);
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = utf8::Decode(s, i);
    // Decode turns a malformed byte into U+FFFD; a real U+FFFD in the text stays as it is.
    const bool malformed = cp == utf8::kReplacement && s.substr(start, i - start) != kReplacementBytes;
    const std::string_view piece = malformed ? std::string_view("?") : s.substr(start, i - start);
    if (out.size() + piece.size() > maxBytes) break;  // whole characters only
    out.append(piece);
  }
  return out;
}

}  // namespace eng::fixedtext
