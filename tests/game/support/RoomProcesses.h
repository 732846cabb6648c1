#pragma once
// Processes for end-to-end room tests on loopback: the real roomd program, and game peers
// forked from the test program, each a runtime with the real online services client and
// the real relay transport, driven by the test through a line protocol over pipes.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace game::testing {

// roomd on 127.0.0.1 with ports of the system's choosing.
class RoomdProcess {
 public:
  // Extra flags (for example "--relay-idle 2"). Empty path: found next to the test program's
  // build tree (apps/roomd/roomd) or through $ROOMD_BINARY.
  explicit RoomdProcess(std::string extraFlags = {});
  ~RoomdProcess();
  RoomdProcess(const RoomdProcess&) = delete;
  RoomdProcess& operator=(const RoomdProcess&) = delete;

  bool Running() const { return pid_ > 0 && httpPort_ > 0; }
  // Ends it at once, as a crash or a power cut would (nothing is said to anyone).
  void Kill();
  int HttpPort() const { return httpPort_; }
  int RelayPort() const { return relayPort_; }
  const std::string& Error() const { return error_; }
  static std::string FindBinary();

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;  // kept open while it runs, so its last words never meet a closed pipe
  int httpPort_ = 0, relayPort_ = 0;
  std::string error_;
};

// One end of a line channel (the test's or a peer's).
class LineChannel {
 public:
  LineChannel() = default;
  LineChannel(int readFd, int writeFd) : in_(readFd), out_(writeFd) {}
  void Send(const std::string& line) const;
  // The next line, waiting at most `seconds`; none on a time-out or a closed pipe.
  std::optional<std::string> Read(double seconds);
  // A line if one is already there (never waits).
  std::optional<std::string> Poll() { return Read(0); }
  // The other end has gone (its process ended or it closed the pipe).
  bool Closed() const { return eof_; }
  void Close();

 private:
  int in_ = -1, out_ = -1;
  bool eof_ = false;
  std::string buffer_;
};

// A forked game peer running `body` with its end of the channel; the child ends when
// body returns.
class PeerProcess {
 public:
  explicit PeerProcess(const std::function<int(LineChannel&)>& body);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Sends a command and waits for its one-line answer.
  std::string Ask(const std::string& command, double seconds = 20);
  LineChannel& Channel() { return channel_; }
  // Waits for the child to end (killing it after `seconds`); its exit code, or -1.
  int Wait(double seconds = 10);
  void Kill();

 private:
  pid_t pid_ = -1;
  LineChannel channel_;
};

}  // namespace game::testing
