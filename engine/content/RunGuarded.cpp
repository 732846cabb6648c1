/*
 * Runs a program's body and turns an escaping ContentError into an exit code.
 */
#include "engine/content/RunGuarded.h"

#include <cstdio>

#include "engine/content/ContentError.h"

namespace eng {

int RunGuarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ContentError& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    // Pushes the message out even if stderr was given a buffer.
    std::fflush(stderr);
    return kContentErrorExitCode;
  }
}

}  // namespace eng
