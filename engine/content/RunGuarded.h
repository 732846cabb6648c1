#pragma once
// The game programs load their content first; a content error ends them with its message
// (file and field) and a non-zero exit code instead of an uncaught exception.
#include <functional>

namespace eng {

inline constexpr int kContentErrorExitCode = 2;

// Runs `body` and returns its exit code; a ContentError thrown from it is printed to stderr
// (whatever the log's settings) and gives kContentErrorExitCode. Other exceptions pass through.
int RunGuarded(const std::function<int()>& body);

}  // namespace eng
