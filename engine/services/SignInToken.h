#pragma once
// The device's sign-in token file: one line holding the token roomd handed out. It is read
// without following links and refused when damaged (anything but a well-formed token), and
// written readable by its user only: a new file made exclusively beside it, then renamed
// over it, so a reader sees the old token or the new one and never a part.
#include <optional>
#include <string>
#include <string_view>

namespace eng::services {

// Whether `text` is a token as roomd makes them: "v1." and 64 lowercase hex digits.
bool IsWellFormedToken(std::string_view text);
// The token in a token file's bytes (its first line, a line break after it allowed), or
// none when the bytes hold anything else.
std::optional<std::string> ParseTokenFile(std::string_view bytes);

enum class TokenFileState { Missing, Read, Damaged };
// Reads the file at `path` into `token`. A link, a folder, an oversized or damaged file is
// Damaged (and `token` left empty).
TokenFileState ReadTokenFile(const std::string& path, std::string& token);
// Stores `token` at `path` (mode 0600); false with a reason in `error`.
bool WriteTokenFile(const std::string& path, const std::string& token, std::string& error);

}  // namespace eng::services
