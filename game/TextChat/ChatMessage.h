#pragma once
// A chat line on the wire: UTF-8 of at most 125 bytes, sent as a 32-bit byte length and the
// bytes. A reader refuses (the call is malformed and dropped) a longer text or bytes that are
// not UTF-8.
#include <cstddef>
#include <string>

#include "engine/core/Utf8.h"
#include "engine/net/Serialize.h"

namespace game {

struct ChatMessage {
  static constexpr std::size_t kMaxBytes = 125;
  std::string text;

  template <typename S>
  void Serialize(S& s) {
    s(text);
    if constexpr (S::IsReading)
      if (text.size() > kMaxBytes || !eng::utf8::IsValid(text)) s.Fail();
  }
  bool operator==(const ChatMessage&) const = default;
};

// The text as a chat line may carry it: invalid bytes replaced, control characters (line
// breaks, tabs) turned into spaces, spaces trimmed at both ends, cut to 125 bytes on a
// character boundary.
std::string CleanChatText(std::string_view text);

}  // namespace game
