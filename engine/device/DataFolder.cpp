#include "engine/device/DataFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"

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
  // The folder holds the sign-in token: one of ours that others may read or enter is closed
  // to them (a folder that is not ours, such as a shared parent, is left as it is).
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
    if (::chmod(folder.c_str(), st.st_mode & 0700) == 0)
      Log::Info("data folder {} was open to other users: now only its owner may use it", folder.string());
    else
      Log::Error("data folder {} is open to other users and could not be closed to them", folder.string());
  }
  return true;
}

}  // namespace eng
