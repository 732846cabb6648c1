#include "engine/device/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace eng {

std::filesystem::path DefaultDataFolder() {
  namespace fs = std::filesystem;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / kGameFolderName;
  std::string home;
  if (const char* env = std::getenv("HOME"); env && *env == '/') {
    home = env;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') {
    home = pw->pw_dir;
  }
  if (home.empty()) return {};
  return fs::path(home) / ".local" / "share" / kGameFolderName;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::error_code& error) {
  namespace fs = std::filesystem;
  error.clear();
  if (folder.empty()) {
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  fs::path current;
  for (const fs::path& part : folder.lexically_normal()) {
    current /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
  }
  if (!fs::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

}  // namespace eng
