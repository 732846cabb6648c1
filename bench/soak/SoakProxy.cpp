/*
 * Forwards UDP datagrams between clients and one loopback server, losing some and holding back the
 * rest. Start binds the listening socket and launches the thread that runs Loop, which alone owns
 * the upstream sockets and the queue of delayed datagrams. Each round of Loop waits for input,
 * draws a fate for what arrived, then sends what has come due. Other threads share only the stop
 * flag and the two counters with it while it runs.
 */
#include "bench/soak/SoakProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <vector>

namespace soak {
namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Pending {
  double due = 0;
  int fd = -1;
  sockaddr_in to{};  // when sending from the listening socket (back to a client)
  bool toClient = false;
  std::vector<std::uint8_t> bytes;
  // Orders by due time alone; with std::greater the queue keeps the earliest datagram on top.
  bool operator>(const Pending& o) const { return due > o.due; }
};

// Packs address and port into one number, the port in the low 16 bits. Both stay in network byte
// order, so the key identifies a client but its ordering means nothing.
std::uint64_t KeyOf(const sockaddr_in& a) {
  return (static_cast<std::uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
}

// The proxy models a network that loses what it is told to: its own sockets must not drop
// datagrams when a burst comes while its thread waits for the processor.
void SizeBuffers(int fd) {
  const int size = 4 * 1024 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

}  // namespace

UdpProxy::UdpProxy(ProxyOptions options) : options_(options) {}

// The thread is joined before the listening socket is closed, because Loop still uses it. Loop
// waits at most 20 ms at a time, so it sees the flag soon.
UdpProxy::~UdpProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_ >= 0) ::close(listen_);
}

bool UdpProxy::Start() {
  listen_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  SizeBuffers(listen_);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
  // The bind asked for port 0, so the port the system chose is read back, before the thread starts
  // and before Port() is of use.
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void UdpProxy::Loop() {
  // A fixed seed repeats the sequence of draws, though which datagram meets which draw still
  // depends on arrival order.
  std::mt19937_64 rng(options_.seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue;
  struct Client {
    sockaddr_in address{};
    int upstream = -1;
  };
  std::map<std::uint64_t, Client> clients;  // by client address
  // The way back: from an upstream socket to the client it serves. Both maps gain their entries
  // together.
  std::map<int, std::uint64_t> byUpstream;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  server.sin_port = htons(static_cast<std::uint16_t>(options_.serverPort));

  auto schedule = [&](Pending p) {
    if (unit(rng) < options_.loss) {
      ++dropped_;
      return;
    }
    // With a delay of 0.080 and a jitter of 0.020, a draw of 0.25 gives 0.080 - 0.010 = 0.070 s.
    p.due = Now() + options_.delaySeconds + (2 * unit(rng) - 1) * options_.jitterSeconds;
    queue.push(std::move(p));
  };

  std::vector<std::uint8_t> buf(65536);
  while (!stop_) {
    std::vector<pollfd> fds = {{listen_, POLLIN, 0}};
    for (auto& [fd, key] : byUpstream) fds.push_back({fd, POLLIN, 0});
    int wait = 20;
    // Sleeps until the next datagram is due, 20 ms at most. The floor of 0 matters, since poll
    // takes a negative timeout as waiting without limit.
    if (!queue.empty()) wait = std::max(0, std::min(wait, static_cast<int>((queue.top().due - Now()) * 1000)));
    ::poll(fds.data(), fds.size(), wait);
    for (auto& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      // At most 64 datagrams a socket each round, so a burst on one does not hold up the others or
      // the deliveries below.
      for (int i = 0; i < 64; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(p.fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        Pending d;
        d.bytes.assign(buf.begin(), buf.begin() + n);
        if (p.fd == listen_) {
          Client& c = clients[KeyOf(from)];
          // First datagram from this address: it gets its own upstream socket, connected so that
          // plain send reaches the server and only the server's datagrams are received on it.
          if (c.upstream < 0) {
            c.address = from;
            c.upstream = ::socket(AF_INET, SOCK_DGRAM, 0);
            SizeBuffers(c.upstream);
            ::connect(c.upstream, reinterpret_cast<sockaddr*>(&server), sizeof server);
            byUpstream[c.upstream] = KeyOf(from);
          }
          d.fd = c.upstream;
        } else {
          // Replies leave from the listening socket, so the client sees them come from the address
          // it sent to.
          d.fd = listen_;
          d.to = clients[byUpstream[p.fd]].address;
          d.toClient = true;
        }
        schedule(std::move(d));
      }
    }
    const double now = Now();
    while (!queue.empty() && queue.top().due <= now) {
      // This refers into the queue, so the pop must come after the send.
      const Pending& d = queue.top();
      if (d.toClient)
        ::sendto(d.fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to), sizeof d.to);
      else
        ::send(d.fd, d.bytes.data(), d.bytes.size(), 0);
      ++passed_;
      queue.pop();
    }
  }
  for (auto& [fd, key] : byUpstream) ::close(fd);
}

}  // namespace soak
