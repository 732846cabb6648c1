#pragma once
// The rules the online-play screen applies to what the player typed. Text fields hand over
// their shown text: the text followed by the end marker (U+200B).
#include <string>
#include <string_view>

namespace game {

inline constexpr int kRoomNameMinLength = 2;   // end marker included: one visible character
inline constexpr int kRoomNameMaxLength = 12;  // end marker included: eleven visible characters
inline constexpr char32_t kRoomNameLowest = U'0';   // 48
inline constexpr char32_t kRoomNameHighest = U'z';  // 122

// A room name as shown in its field (end marker included) is 2..12 characters long,
// counted in UTF-16 units, and every character before the end marker lies between '0' and
// 'z'. A name without its end marker (or with only the marker) is refused.
bool IsValidRoomName(std::string_view shownText);

// The join code to send for a join-code field's shown text: without its end marker, in
// lower case.
std::string JoinCodeFromField(std::string_view shownText);

}  // namespace game
