#pragma once
// The application's version: a whole number as decimal text. Rooms publish it ("VERSION")
// and compare it on joining; the update check compares it, as a number, with the version
// page.
#include <string>
#include <string_view>

namespace game {

inline constexpr std::string_view kApplicationVersion = "1";

// The version this runtime reports: kApplicationVersion unless overridden for the runtime
// (a peer of another version in a test, a bot pretending to be an older client).
std::string ApplicationVersion();
// Empty restores kApplicationVersion.
void SetApplicationVersion(std::string_view version);

}  // namespace game
