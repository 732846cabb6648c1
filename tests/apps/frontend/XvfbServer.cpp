/*
 * Runs an X server as a child process while a test needs one. Start finds the binary on PATH,
 * picks a display number, spawns the server and polls until it is ready; only then does it record
 * the pid, save the caller's DISPLAY and point it at the new server. Stop ends and reaps the
 * child, then restores or unsets DISPLAY. That variable belongs to the whole process, so Start
 * must come before a window is opened.
 */
#include "XvfbServer.h"

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace frontend::testing {

std::string XvfbServer::FindXvfb() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path p = std::filesystem::path(dir) / "Xvfb";
    if (access(p.c_str(), X_OK) == 0) return p.string();
  }
  return {};
}

XvfbServer::~XvfbServer() { Stop(); }

bool XvfbServer::Start(int width, int height, std::string* error) {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) {
    *error = "Xvfb is not installed";
    return false;
  }
  // Spread parallel test processes over different numbers; skip numbers in use.
  const int first = 100 + static_cast<int>(getpid() % 400);
  for (int attempt = 0; attempt < 40; ++attempt) {
    // The offset wraps at 400, so numbers stay in 100..499. With pid 1399 the first try is 299,
    // and attempt 30 gives 100 + (199 + 210) % 400 = 109. As 7 and 400 share no factor, the 40
    // tries never repeat a number.
    const int n = 100 + (first - 100 + attempt * 7) % 400;
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
    const std::string display = ":" + std::to_string(n);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {xvfb, display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    // These pointers borrow the buffers of args, which must stay unchanged until posix_spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      *error = "cannot start Xvfb";
      return false;
    }
    // Ready once its socket exists; a server that exits lost the number to someone else.
    bool exited = false;
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      // A match also reaps the child, so `exited` keeps the kill below from using a pid that is no
      // longer ours.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (std::filesystem::exists(socket)) {
        pid_ = pid;
        display_ = n;
        const char* prev = std::getenv("DISPLAY");
        hadDisplay_ = prev != nullptr;
        previousDisplay_ = prev ? prev : "";
        setenv("DISPLAY", display.c_str(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  *error = "no free display number for Xvfb";
  return false;
}

void XvfbServer::Stop() {
  // Makes a repeated call do nothing, such as the destructor after an explicit Stop, and keeps -1
  // from reaching kill, where it means every process we may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Zero means still running after about two seconds; if the loop already reaped the child, this
  // returns -1 and SIGKILL is skipped.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  if (hadDisplay_)
    setenv("DISPLAY", previousDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace frontend::testing
