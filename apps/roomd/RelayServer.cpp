/*
 * Runs one UDP socket on its own thread: Loop drains waiting datagrams into RelayService::Handle,
 * calls Tick about twice a second, and sends what both appended to `out`. Start binds the socket
 * before starting the thread, and Stop joins the thread before closing the socket, so Loop never
 * works on a closed descriptor. Calls into the service are made under lock_, which is not held
 * while polling or sending.
 */
#include "apps/roomd/RelayServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>


namespace roomd {
namespace {
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RelayServer::RelayServer(RelayService& service, std::mutex& lock) : service_(service), lock_(lock) {}
RelayServer::~RelayServer() { Stop(); }

bool RelayServer::Start(const std::string& address, int port, std::string& error) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) {
    error = "cannot open a UDP socket";
    return false;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    error = "bad relay address " + address;
    return false;
  }
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = "cannot bind the relay to " + address + ":" + std::to_string(port);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  // With port 0 the system chose the port, so the bound one is read back.
  port_ = ntohs(a.sin_port);
  // Every room's datagrams arrive on this one socket.
  if (const int granted = eng::relay::SizeSocketBuffers(fd_); granted < eng::relay::kSocketBuffer)
    std::fprintf(stderr, "roomd: the relay socket's receive buffer is %d KiB; raise net.core.rmem_max for more\n",
                 granted / 1024);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void RelayServer::Stop() {
  // Loop sees the flag after its current round, whose poll waits at most 50 ms. A second call
  // finds nothing to join or close.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RelayServer::Loop() {
  // The extra byte makes an oversized datagram arrive longer than kMaxDatagram instead of being
  // cut to a length that looks valid.
  std::vector<std::uint8_t> buf(eng::relay::kMaxDatagram + 1);
  std::vector<Outgoing> out;
  double lastTick = Now();
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, 50);
    // Drain what is there, then send the answers.
    for (int i = 0; i < 256; ++i) {
      // At most 256 datagrams a round, so steady traffic cannot hold up the tick and the sends.
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) break;
      Endpoint ep{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
      std::lock_guard g(lock_);
      service_.Handle(ep, std::span<const std::uint8_t>(buf.data(), static_cast<std::size_t>(n)), Now(), out);
    }
    const double now = Now();
    if (now - lastTick >= 0.5) {
      lastTick = now;
      std::lock_guard g(lock_);
      service_.Tick(now, out);
    }
    for (auto& o : out) {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(o.to.ip);
      to.sin_port = htons(o.to.port);
      ::sendto(fd_, o.bytes.data(), o.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    out.clear();
  }
}

}  // namespace roomd
