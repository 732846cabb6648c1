#pragma once
// A child process of the soak: its standard input and output are pipes to us (one command or
// one answer a line), its standard error goes to a log file.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace soak {

// Datagrams the system dropped because a UDP socket of process `pid` was full, summed over
// its sockets (the last column of /proc/net/udp): what a starved reader loses.
std::uint64_t UdpSocketDrops(pid_t pid);

class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Start(const std::vector<std::string>& args, const std::string& errorLog);
  void Send(const std::string& line);
  // A whole line if one is there (never waits).
  std::optional<std::string> Poll();
  int OutputFd() const { return out_; }
  // Still running (reaps it when it has ended).
  bool Alive();
  // Resident memory in MiB (0 once it is gone).
  double ResidentMiB() const;
  void Signal(int sig);
  // Ends it (SIGTERM, then SIGKILL after `seconds`).
  void Stop(double seconds = 5);
  pid_t Pid() const { return pid_; }
  int ExitStatus() const { return status_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string buffer_;
};

}  // namespace soak
