#include "engine/device/UrlOpener.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/Log.h"

extern char** environ;

namespace eng {
namespace {

// xdg-open returns as soon as the browser is started; its exit is collected on the next call
// so finished openers do not linger as zombies.
std::mutex openersMutex;
std::vector<pid_t> openers;

void ReapFinishedOpeners() {
  std::erase_if(openers, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;  // finished, or not ours any more
  });
}

}  // namespace

bool OpenUrlWithXdgOpen(const std::string& url) {
  std::lock_guard lock(openersMutex);
  ReapFinishedOpeners();
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log::Error("OpenUrl: could not start xdg-open: {}", std::strerror(rc));
    return false;
  }
  openers.push_back(pid);
  return true;
}

}  // namespace eng
