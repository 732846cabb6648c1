#pragma once
// Hands a link to the desktop's browser. The link goes to xdg-open as one argument of a
// spawned process, never through a shell. Callers check the link first (Application::OpenUrl
// accepts only http and https).
#include <string>

namespace eng {

// Starts `xdg-open url`; false if the process could not be started.
bool OpenUrlWithXdgOpen(const std::string& url);

}  // namespace eng
