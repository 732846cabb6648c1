/*
 * Turns typed text into a valid chat line, or an empty string when only blanks remain.
 */
#include "game/TextChat/ChatMessage.h"

#include "engine/net/FixedString.h"

namespace game {

std::string CleanChatText(std::string_view text) {
  std::string s = eng::fixedtext::Sanitise(text, text.size());
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  // Cut after trimming, so leading spaces use up none of the bytes.
  return eng::fixedtext::Sanitise(s, ChatMessage::kMaxBytes);
}

}  // namespace game
