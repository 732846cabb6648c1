/*
 * Runs other programs as children, trades lines of text with them over two pipes, and reads their
 * memory and socket losses from /proc. Start sets the pid and both pipe ends, and from then on a
 * descriptor of -1 means that end is closed. Alive is where an ended child is normally reaped,
 * after which its pid is no longer signalled or looked up. Stop closes the child's input, ends the
 * process if needed and closes its output last; the destructor calls it too.
 */
#include "bench/soak/SoakProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace soak {

// Matches sockets by inode: a link reading socket:[12345] under the process's fd directory gives
// 12345, and rows of /proc/net/udp with that inode are added up. A pid of 0 or less gives 0.
std::uint64_t UdpSocketDrops(pid_t pid) {
  if (pid <= 0) return 0;
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string link = std::filesystem::read_symlink(fd.path(), ec).string();
    // The prefix is 8 characters and the closing bracket 1, hence size - 9 characters from
    // position 8.
    if (!ec && link.rfind("socket:[", 0) == 0) inodes.insert(link.substr(8, link.size() - 9));
  }
  std::uint64_t drops = 0;
  std::ifstream udp("/proc/net/udp");
  std::string line;
  std::getline(udp, line);  // the heading
  while (std::getline(udp, line)) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    if (f.size() >= 13 && inodes.count(f[9])) drops += std::strtoull(f.back().c_str(), nullptr, 10);
  }
  return drops;
}

Child::~Child() { Stop(2); }

bool Child::Start(const std::vector<std::string>& args, const std::string& errorLog) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps these ends out of every other child; a sibling holding a copy of the write
  // end would keep this pipe from ever reporting its end.
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, copy[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // With the child's own ends closed above, reading returns 0 once the child has gone.
  in_ = toChild[1];
  out_ = fromChild[0];
  ::fcntl(out_, F_SETFL, O_NONBLOCK);
  if (rc != 0) pid_ = -1;
  return rc == 0;
}

// A failed write closes the pipe, and later lines are dropped silently. SIGPIPE must be ignored in
// this process, or the write would kill it before returning an error.
void Child::Send(const std::string& line) {
  if (in_ < 0) return;
  const std::string data = line + "\n";
  if (::write(in_, data.data(), data.size()) < 0) {
    ::close(in_);
    in_ = -1;
  }
}

// Serves buffered lines before reading: after "a\nb" arrives it returns "a" and keeps "b" until
// its newline comes. Lines already buffered are still returned after the pipe has closed.
std::optional<std::string> Child::Poll() {
  while (true) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    char chunk[8192];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    // Zero is the end of the pipe; a negative result mostly means nothing has arrived yet, so the
    // pipe stays open.
    if (n <= 0) {
      if (n == 0) {
        ::close(out_);
        out_ = -1;
      }
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool Child::Alive() {
  // Once reaped, the pid may be given to another process, so it is not waited for again.
  if (pid_ <= 0 || ended_) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

// VmRSS is given in kB: 204800 reads as 200 MiB.
double Child::ResidentMiB() const {
  if (pid_ <= 0 || ended_) return 0;
  std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void Child::Signal(int sig) {
  if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

void Child::Stop(double seconds) {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
  if (pid_ > 0 && Alive()) {
    ::kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Alive() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Alive()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
    }
  }
  if (out_ >= 0) ::close(out_);
  out_ = -1;
}

}  // namespace soak
