/*
 * Runs a private redis-server as a child process and writes throwaway files of random bytes, each
 * removed with its object. The constructor finds the binary, makes a temporary folder and launches
 * on a free port, up to three times. Launch forks, then polls with a PING until the child answers,
 * ends or runs out of time. `pid_` links the steps: it is above 0 from a launch that answered
 * until Stop(), which also reaps the child.
 */
#include "tests/game/support/RedisProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace game::testing {

namespace {

// Seconds on the steady clock, so a change of the system time can't stretch or cut a deadline.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A loopback port nothing listens on right now.
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return 0;
  }
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  // The port is free only up to now: another process may take it before redis binds it, which is
  // why the constructor tries again with a new one.
  return ntohs(a.sin_port);
}

// Only makes a name, creating nothing; the process id and a random number keep test processes
// running side by side apart.
std::string TempName(const std::string& stem) {
  std::random_device rd;
  return (std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + "-" + std::to_string(rd()))).string();
}

}  // namespace

std::string RedisProcess::FindBinary() {
  // Passing `ec` makes a folder that can't be read count as "not there" instead of throwing.
  std::error_code ec;
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');)
      if (!d.empty() && std::filesystem::exists(std::filesystem::path(d) / "redis-server", ec))
        return (std::filesystem::path(d) / "redis-server").string();
  }
  if (std::filesystem::exists("/usr/bin/redis-server", ec)) return "/usr/bin/redis-server";
  return {};
}

bool RedisProcess::Answers() const {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port_));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // An open connection isn't enough, the reply must start with +PONG. MSG_NOSIGNAL turns a
    // closed connection into a failed send instead of a SIGPIPE that would end the test process.
    const char ping[] = "PING\r\n";
    // Zero-filled and read one byte short, so the text is always terminated.
    char buf[16] = {0};
    ok = ::send(s, ping, sizeof ping - 1, MSG_NOSIGNAL) > 0 && ::recv(s, buf, sizeof buf - 1, 0) > 0 &&
         std::string(buf).rfind("+PONG", 0) == 0;
  }
  ::close(s);
  return ok;
}

RedisProcess::RedisProcess() {
  binary_ = FindBinary();
  if (binary_.empty()) {
    error_ = "redis-server not found on PATH or in /usr/bin: install the Debian package redis-server "
             "(bash scripts/setup.sh installs it)";
    return;
  }
  dir_ = TempName("redis-test-");
  std::filesystem::create_directories(dir_);
  for (int attempt = 0; attempt < 3 && !Running(); ++attempt) Launch(FreePort());
  if (!Running()) {
    port_ = 0;
    error_ = "redis-server did not start (see " + dir_ + "/redis.log)";
  }
}

// One redis-server on `port`; pid_ stays -1 when it does not answer (the port was taken).
void RedisProcess::Launch(int port) {
  port_ = port;
  // `--daemonize no` keeps the server our direct child, so `pid_` is the process that kill and
  // waitpid must reach.
  std::vector<std::string> args = {binary_, "--port", std::to_string(port_), "--bind", "127.0.0.1", "--dir", dir_,
                                   "--save", "", "--appendonly", "no", "--daemonize", "no", "--logfile",
                                   dir_ + "/redis.log"};
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The pointers lead into `args`, which the child keeps until exec replaces it. When exec
    // fails, _exit ends the child without running the test process's exit handlers, and the parent
    // sees it end below.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary_.c_str(), argv.data());
    ::_exit(127);
  }
  const double deadline = Now() + 5;
  while (Now() < deadline && !Answers()) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended (the port was taken meanwhile)
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last try for a server that came up just at the deadline; otherwise the child is killed and
  // reaped, so none is left behind.
  if (!Answers()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

bool RedisProcess::Restart() {
  Stop();
  // Stop() leaves `port_` alone, so the same port can be used again; 0 means the constructor never
  // got a server going.
  if (binary_.empty() || port_ <= 0) return false;
  Launch(port_);
  return Running();
}

RedisProcess::~RedisProcess() {
  Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void RedisProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const double deadline = Now() + 5;
    // 0 means still running. After 5 s without an orderly end the child is killed.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (Now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  pid_ = -1;
}

SecretFile::SecretFile() : path_(TempName("roomd-secret-")) {
  std::random_device rd;
  std::ofstream f(path_, std::ios::binary);
  for (int i = 0; i < 32; ++i) f.put(static_cast<char>(rd() & 0xFF));
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

SecretFile::~SecretFile() {
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

}  // namespace game::testing
