/*
 * Turns standard input into whole command lines, sends answers out at once and sums up frame times
 * for the driving program. It also supplies room transports that swap the relay's address for a
 * given one and leave the rest to the real transports.
 */
#include "apps/host/HostControl.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace hostapp {

std::optional<std::string> ControlInput::Poll() {
  while (true) {
    // Buffered lines are handed out before `closed_` is looked at, so commands that came just
    // before the end of input still arrive.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (closed_) return std::nullopt;
    // A zero timeout makes poll() only ask whether input is there; read() follows only if so, and
    // thus does not hold up the frame.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return std::nullopt;
    char chunk[1024];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      closed_ = true;
      return std::nullopt;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    if (buffer_.size() > 65536) buffer_.clear();  // no line is that long
  }
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string FrameTimes::Take() {
  std::vector<double> s = std::move(samples_);
  samples_.clear();
  std::sort(s.begin(), s.end());
  // The index is cut to a whole number and kept inside the list: with 4 samples the median is s[2]
  // and p99 is s[3].
  auto at = [&](double q) { return s.empty() ? 0.0 : 1000 * s[std::min(s.size() - 1, static_cast<std::size_t>(q * s.size()))]; };
  char buf[160];
  std::snprintf(buf, sizeof buf, "quadros %zu mediana %.3f p99 %.3f pior %.3f", s.size(), at(0.5), at(0.99),
                s.empty() ? 0.0 : 1000 * s.back());
  return buf;
}

namespace {
class Via final : public game::RoomTransports {
 public:
  Via(std::string host, int port) : host_(std::move(host)), port_(port) {}
  std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) override {
    return real_.LocalHost(address, port);
  }
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) override {
    return real_.Relay(Redirected(data), isHost);
  }
  std::unique_ptr<game::PendingTransport> OpenRelay(const eng::services::RelayServerData& data, bool isHost) override {
    return real_.OpenRelay(Redirected(data), isHost);
  }
  // Releases with the same redirected address the relay was opened with.
  void ReleaseRelay(const eng::services::RelayServerData& hostData) override { real_.ReleaseRelay(Redirected(hostData)); }

 private:
  // Works on a copy, so the caller's grant keeps its own address.
  eng::services::RelayServerData Redirected(eng::services::RelayServerData d) const {
    d.host = host_;
    d.port = port_;
    return d;
  }
  game::RealRoomTransports real_;
  std::string host_;
  int port_;
};
}  // namespace

std::shared_ptr<game::RoomTransports> RelayTransportsVia(const std::string& host, int port) {
  return std::make_shared<Via>(host, port);
}

}  // namespace hostapp
