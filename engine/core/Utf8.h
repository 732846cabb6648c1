#pragma once
// UTF-8 helpers for texts and text fields. Lengths and limits are in bytes unless a name
// says otherwise; cuts never split a code point.
#include <cstddef>
#include <string>
#include <string_view>

namespace eng::utf8 {

// The zero-width space (U+200B) that text fields put after their text on screen.
inline constexpr std::string_view kEndMarker = "\xE2\x80\x8B";
inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point starting at `pos` and advances `pos` past it. Malformed or
// truncated sequences, overlong forms, surrogates and values above U+10FFFF decode as
// U+FFFD and advance by one byte. `pos` must be below s.size().
char32_t Decode(std::string_view s, std::size_t& pos);
// Appends the encoding of `cp` (U+FFFD for invalid values).
void Append(std::string& out, char32_t cp);

bool IsValid(std::string_view s);
// A copy where every malformed byte is replaced by U+FFFD.
std::string Sanitize(std::string_view s);

// Number of code points (malformed bytes count one each).
std::size_t CodePointCount(std::string_view s);
// Length in UTF-16 code units (code points above U+FFFF count two), as text lengths are
// counted by platforms that store text in UTF-16.
std::size_t Utf16Length(std::string_view s);

// The longest prefix of at most `maxBytes` bytes that ends on a code-point boundary.
std::string_view TruncateBytes(std::string_view s, std::size_t maxBytes);
// True when `pos` is 0, s.size() or the first byte of a code point.
bool IsBoundary(std::string_view s, std::size_t pos);
// The boundary before / after `pos` (clamped to 0 and s.size()).
std::size_t PreviousBoundary(std::string_view s, std::size_t pos);
std::size_t NextBoundary(std::string_view s, std::size_t pos);

// `s` without one trailing end marker, if it has one.
std::string_view StripEndMarker(std::string_view s);
// `s` with every end marker removed (for drawing).
std::string RemoveEndMarkers(std::string_view s);

}  // namespace eng::utf8
