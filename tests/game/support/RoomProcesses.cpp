/*
 * Runs the processes of an end-to-end room test and talks to them over pipes. RoomdProcess starts
 * the server and learns its ports from the first line it prints; PeerProcess forks the test
 * program and runs a body in the child, which the test drives through Ask. Both read newline-ended
 * text through LineChannel. Reap collects the children, and Kill and Wait then set the pid to -1,
 * so that a collected child is not signalled or waited for again.
 */
#include "tests/game/support/RoomProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace game::testing {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Waits for a child, killing it once `seconds` have passed.
int Reap(pid_t pid, double seconds) {
  const double deadline = Now() + seconds;
  int status = 0;
  // Gives the exit code, or -1 when a signal ended the child, it cannot be waited for or time ran
  // out. The loop polls because waitpid has no time limit of its own.
  while (true) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    if (Now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// The environment value is used without checking that the file exists. From /b/tests/game the
// search tries that folder, /b/tests and then /b; the root is left out, and an empty string means
// nothing was found.
std::string RoomdProcess::FindBinary() {
  if (const char* env = std::getenv("ROOMD_BINARY"); env && *env) return env;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Up from the test program's folder to the build tree that holds apps/roomd/roomd.
  for (std::filesystem::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    const auto candidate = dir / "apps" / "roomd" / "roomd";
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  return {};
}

RoomdProcess::RoomdProcess(std::string extraFlags) {
  const std::string binary = FindBinary();
  if (binary.empty()) {
    error_ = "roomd not found: build the roomd target (or set ROOMD_BINARY)";
    return;
  }
  int out[2];
  if (::pipe(out) != 0) {
    error_ = "pipe failed";
    return;
  }
  std::vector<std::string> args = {binary, "--bind", "127.0.0.1", "--http-port", "0", "--relay-port", "0"};
  std::istringstream extra(extraFlags);
  // Split at white space, so "--relay-idle 2" becomes two arguments and a value cannot contain a
  // space.
  for (std::string a; extra >> a;) args.push_back(a);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line says where it listens.
  LineChannel channel(out[0], -1);
  // If execv fails, the child exits and its end of the pipe closes, so this returns without using
  // up the 10 s.
  const auto line = channel.Read(10);
  if (line) {
    const auto at = line->find("http://127.0.0.1:");
    if (at != std::string::npos) httpPort_ = std::atoi(line->c_str() + at + std::strlen("http://127.0.0.1:"));
    const auto relay = line->find("relay on udp 127.0.0.1:");
    if (relay != std::string::npos) relayPort_ = std::atoi(line->c_str() + relay + std::strlen("relay on udp 127.0.0.1:"));
  }
  if (httpPort_ <= 0) error_ = "roomd did not start: " + line.value_or("(no output)");
  stdout_ = out[0];
}

void RoomdProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Reap(pid_, 5);
  pid_ = -1;
}

RoomdProcess::~RoomdProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    Reap(pid_, 5);
  }
  if (stdout_ >= 0) ::close(stdout_);
}

// ---- LineChannel -------------------------------------------------------------------------

void LineChannel::Send(const std::string& line) const {
  const std::string data = line + "\n";
  std::size_t done = 0;
  // A write may take only part of the data, so the loop goes on from where it stopped.
  while (done < data.size()) {
    const ssize_t n = ::write(out_, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> LineChannel::Read(double seconds) {
  const double deadline = Now() + seconds;
  while (true) {
    // Whatever follows the newline stays buffered: when two lines arrive in one chunk, the next
    // call returns the second without touching the pipe.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    const double left = deadline - Now();
    pollfd p{in_, POLLIN, 0};
    // Rounded up: with 0.4 ms left a plain cast gives 0 and the wait would end early. Once no time
    // is left, poll only looks, which is how Poll works.
    const int ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left * 1000) + 1 : 0);
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t n = ::read(in_, chunk, sizeof chunk);
    if (n <= 0) {
      eof_ = true;
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void LineChannel::Close() {
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  in_ = out_ = -1;
}

// ---- PeerProcess -------------------------------------------------------------------------

PeerProcess::PeerProcess(const std::function<int(LineChannel&)>& body) {
  int toChild[2], toParent[2];
  if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) return;
  // Output still buffered would be copied by fork and printed twice, as the child flushes too.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(toChild[1]);
    ::close(toParent[0]);
    LineChannel mine(toChild[0], toParent[1]);
    int code = 1;
    try {
      code = body(mine);
    } catch (const std::exception& e) {
      mine.Send(std::string("exception ") + e.what());
    }
    mine.Close();
    std::fflush(nullptr);
    ::_exit(code);  // never back into the test framework
  }
  ::close(toChild[0]);
  ::close(toParent[1]);
  channel_ = LineChannel(toParent[0], toChild[1]);
}

PeerProcess::~PeerProcess() {
  if (pid_ <= 0) return;
  // Closed first, so that a body waiting in Read can notice and return by itself; after 5 s the
  // child is killed.
  channel_.Close();
  Reap(pid_, 5);
}

std::string PeerProcess::Ask(const std::string& command, double seconds) {
  // Commands and answers carry no number, so the body has to answer with exactly one line; an
  // answer arriving after the time-out is read by the next Ask. A closed pipe gives "timeout" as
  // well.
  channel_.Send(command);
  return channel_.Read(seconds).value_or("timeout");
}

int PeerProcess::Wait(double seconds) {
  if (pid_ <= 0) return -1;
  const int code = Reap(pid_, seconds);
  pid_ = -1;
  return code;
}

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Reap(pid_, 5);
  pid_ = -1;
}

}  // namespace game::testing
