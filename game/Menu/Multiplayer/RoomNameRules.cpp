#include "game/Menu/Multiplayer/RoomNameRules.h"

#include <cctype>

#include "engine/ui/Utf8.h"

namespace game {

bool IsValidRoomName(std::string_view shownText) {
  const std::size_t length = eng::utf8::Utf16Length(shownText);
  if (length < static_cast<std::size_t>(kRoomNameMinLength) || length > static_cast<std::size_t>(kRoomNameMaxLength))
    return false;
  const std::string_view name = eng::utf8::StripEndMarker(shownText);
  if (name.size() == shownText.size()) return false;  // no end marker: not a field's text
  // Whole code points are judged, so no character outside '0'..'z' slips through because a
  // part of its encoding happens to fall inside the range.
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t cp = eng::utf8::Decode(name, pos);
    if (cp < kRoomNameLowest || cp > kRoomNameHighest) return false;
  }
  return true;
}

std::string JoinCodeFromField(std::string_view shownText) {
  std::string code(eng::utf8::StripEndMarker(shownText));
  for (char& c : code)
    if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

}  // namespace game
