// A host under hostile traffic, every peer its own process on 127.0.0.1: one connect request
// replayed from 80 sockets, then 100,000 random datagrams a second at the host's port, a few
// seconds each. The players connected before stay connected throughout, and a player who
// arrives in the middle of either still gets in. Every wait has a deadline.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/transport/EnetTransport.h"

namespace eng::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// The host: a frame loop as the host program runs it (poll, answer, wait for the next frame
// with the transport taking in what arrives), sending every player a reliable message each
// frame. Writes its port, then at the end how many connect requests it dropped as replays and
// how many datagrams it took in.
int RunHost(int out, double seconds) {
  EnetTransportConfig c;
  c.port = 0;
  c.receiveBuffer = 212992 / 2;  // what many systems allow (Linux doubles it): the waits matter
  EnetTransport t(c);
  if (!t.StartServer()) return 40;
  const std::uint16_t port = t.BoundPort();
  if (::write(out, &port, sizeof port) != sizeof port) return 41;
  std::vector<ClientId> players;
  const double end = Now() + seconds;
  std::uint32_t frame = 0;
  while (Now() < end) {
    const double start = Now();
    TransportEvent e;
    while (t.Poll(start, e)) {
      if (e.type == TransportEventType::Connected) players.push_back(e.peer);
      if (e.type == TransportEventType::Disconnected) std::erase(players, e.peer);
    }
    ++frame;
    const std::uint8_t msg[8] = {1, 2, 3, 4, static_cast<std::uint8_t>(frame), 0, 0, 0};
    for (ClientId p : players) t.Send(p, Channel::ReliableOrdered, msg);
    t.Flush(Now());
    t.WaitForInput(start, kFrame - (Now() - start));
  }
  const EnetTransport::Admission a = t.AdmissionStats();
  const std::uint64_t report[2] = {a.replayed, t.GetStats().datagramsReceived};
  (void)!::write(out, report, sizeof report);
  t.Shutdown();
  return 0;
}

// A player: connects within its connect timeout, then for `seconds` sends a reliable message
// each frame and hears the host all along. Exit 0 only if it never lost the host.
int RunPlayer(std::uint16_t port, double seconds) {
  EnetTransportConfig c;
  c.port = port;
  EnetTransport t(c);
  if (!t.StartClient()) return 50;
  bool connected = false;
  double lastHeard = Now();
  double end = Now() + c.connectTimeout + 1;
  while (Now() < end) {
    const double start = Now();
    TransportEvent e;
    while (t.Poll(start, e)) {
      if (e.type == TransportEventType::Connected) {
        connected = true;
        end = Now() + seconds;
        lastHeard = Now();
      }
      if (e.type == TransportEventType::Disconnected) return connected ? 51 : 52;
      if (e.type == TransportEventType::Data) lastHeard = Now();
    }
    if (connected) {
      if (Now() - lastHeard > 2.5) return 53;  // the host went quiet
      const std::uint8_t msg[4] = {9, 9, 9, 9};
      t.Send(kServerClientId, Channel::ReliableOrdered, msg);
    }
    t.Flush(Now());
    std::this_thread::sleep_for(std::chrono::duration<double>(kFrame));
  }
  if (!connected) return 54;
  t.Shutdown();
  return 0;
}

pid_t Spawn(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    Log::SetEcho(false);
    ::_exit(body());
  }
  return pid;
}

int Reap(pid_t pid, double deadline) {
  int status = 0;
  while (Now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A real connect request, as a client sends it: caught on a socket of our own.
std::vector<std::uint8_t> CaptureConnectRequest() {
  const int trap = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at = Loopback(0);
  ::bind(trap, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  ::getsockname(trap, reinterpret_cast<sockaddr*>(&at), &len);
  EnetTransportConfig c;
  c.port = ntohs(at.sin_port);
  EnetTransport client(c);
  std::vector<std::uint8_t> datagram;
  if (client.StartClient()) {
    TransportEvent e;
    client.Poll(Now(), e);
    client.Flush(Now());
    pollfd p{trap, POLLIN, 0};
    if (::poll(&p, 1, 2000) == 1) {
      std::uint8_t buf[2048];
      const ssize_t n = ::recv(trap, buf, sizeof buf, 0);
      if (n > 0) datagram.assign(buf, buf + n);
    }
    client.Shutdown();
  }
  ::close(trap);
  return datagram;
}

TEST(HostileTraffic, ReplayedConnectsAndNoiseKeepNoPlayerOutAndDropNone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  constexpr double kHostSeconds = 9.5;
  const pid_t host = Spawn([&] {
    ::close(fds[0]);
    return RunHost(fds[1], kHostSeconds);
  });
  ::close(fds[1]);
  std::uint16_t port = 0;
  pollfd pfd{fds[0], POLLIN, 0};
  ASSERT_TRUE(::poll(&pfd, 1, 10000) == 1 && ::read(fds[0], &port, sizeof port) == sizeof port);
  const sockaddr_in target = Loopback(port);

  // Two players in the room before anything starts, staying to the end.
  const pid_t a = Spawn([&] { return RunPlayer(port, 8.5); });
  const pid_t b = Spawn([&] { return RunPlayer(port, 8.5); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));

  // 1. One connect request replayed from 80 sockets, twice a second, for 3 s; a new player
  //    arrives one second in.
  const std::vector<std::uint8_t> request = CaptureConnectRequest();
  ASSERT_GE(request.size(), 40u) << "no connect request was caught";
  std::vector<int> sockets;
  for (int i = 0; i < 80; ++i) sockets.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
  pid_t late1 = -1;
  for (double t0 = Now(), t = 0; t < 3; t = Now() - t0) {
    for (int s : sockets)
      ::sendto(s, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (late1 < 0 && t > 1) late1 = Spawn([&] { return RunPlayer(port, 2); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  for (int s : sockets) ::close(s);

  // 2. Random datagrams, 100,000 a second from a few sockets, for 3 s; a new player arrives
  //    one second in.
  std::vector<int> noise;
  for (int i = 0; i < 4; ++i) noise.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
  std::mt19937 random(7);
  std::uint8_t junk[256];
  std::uint64_t sent = 0;
  pid_t late2 = -1;
  const double noiseStart = Now();
  while (Now() - noiseStart < 3) {
    const double t = Now() - noiseStart;
    // Paced: as many as 100,000 a second allow by now.
    while (sent < static_cast<std::uint64_t>(t * 100000)) {
      const std::size_t n = 1 + random() % sizeof junk;
      for (std::size_t k = 0; k < n; k += 4) {
        const std::uint32_t r = random();
        std::memcpy(junk + k, &r, std::min<std::size_t>(4, n - k));
      }
      ::sendto(noise[sent % noise.size()], junk, n, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
      ++sent;
    }
    if (late2 < 0 && t > 1) late2 = Spawn([&] { return RunPlayer(port, 2); });
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double noiseSeconds = Now() - noiseStart;
  for (int s : noise) ::close(s);
  EXPECT_GT(static_cast<double>(sent) / noiseSeconds, 75000.0) << "the noise came slower than meant (a machine too busy to test this)";

  const double deadline = Now() + 20;
  EXPECT_EQ(Reap(late1, deadline), 0) << "the player arriving among the replays";
  EXPECT_EQ(Reap(late2, deadline), 0) << "the player arriving in the noise";
  EXPECT_EQ(Reap(a, deadline), 0) << "player A, there all along";
  EXPECT_EQ(Reap(b, deadline), 0) << "player B, there all along";
  std::uint64_t report[2] = {};
  pollfd done{fds[0], POLLIN, 0};
  ASSERT_EQ(::poll(&done, 1, static_cast<int>((kHostSeconds + 5) * 1000)), 1);
  ASSERT_EQ(::read(fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  EXPECT_GT(report[0], 100u) << "the host dropped the replays before ENet saw them";
  // The socket was kept drained: the host took in most of the noise (one that drains only once
  // a frame loses most of it, some 80 %, and its players' datagrams with it; on a busy machine
  // a drained one still loses some).
  EXPECT_GT(static_cast<double>(report[1]), 0.5 * static_cast<double>(sent)) << "datagrams the host took in";
  ::close(fds[0]);
  EXPECT_EQ(Reap(host, deadline), 0);
}

// The admission rules one by one, in one process: half-open connections past the cap are
// dropped and forgotten after their timeout; an address past its share of connections is
// turned away while others still get in.
TEST(HostileTraffic, HalfOpenAndPerAddressCaps) {
  EnetTransportConfig c;
  c.port = 0;
  c.maxPending = 3;
  c.pendingTimeout = 0.5;
  c.maxPeersPerAddress = 1;
  c.capLoopback = true;  // every test peer is on loopback
  EnetTransport host(c);
  ASSERT_TRUE(host.StartServer());
  auto pump = [&](double seconds) {
    for (const double end = Now() + seconds; Now() < end;) {
      TransportEvent e;
      while (host.Poll(Now(), e)) {
      }
      host.Flush(Now());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // Six different connect requests that are never confirmed (each from its own socket, each
  // with its own connection id).
  std::vector<std::uint8_t> request = CaptureConnectRequest();
  ASSERT_GE(request.size(), 48u);
  const sockaddr_in target = Loopback(host.BoundPort());
  std::vector<int> sockets;
  for (int i = 0; i < 6; ++i) {
    sockets.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
    // The connection id is the next-to-last word of the request.
    request[request.size() - 8] = static_cast<std::uint8_t>(0x40 + i);
    ::sendto(sockets.back(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
             sizeof target);
  }
  pump(0.2);
  EXPECT_EQ(host.PendingConnections(), 3u);
  EXPECT_EQ(host.AdmissionStats().tooManyPending, 3u);
  pump(0.8);
  EXPECT_EQ(host.PendingConnections(), 0u);
  EXPECT_EQ(host.AdmissionStats().expired, 3u);
  for (int s : sockets) ::close(s);

  // One address, one connection: a second client from it is turned away.
  EnetTransportConfig cc;
  cc.port = host.BoundPort();
  cc.connectTimeout = 1.5;
  EnetTransport first(cc), second(cc);
  ASSERT_TRUE(first.StartClient());
  auto pumpAll = [&](double seconds) {
    for (const double end = Now() + seconds; Now() < end;) {
      TransportEvent e;
      for (EnetTransport* t : {&host, &first, &second}) {
        while (t->Poll(Now(), e)) {
        }
        t->Flush(Now());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  pumpAll(0.5);
  ASSERT_TRUE(first.IsConnected());
  ASSERT_TRUE(second.StartClient());
  pumpAll(2.0);
  EXPECT_FALSE(second.IsConnected());
  EXPECT_GT(host.AdmissionStats().tooManyFromAddress, 0u);
  EXPECT_TRUE(first.IsConnected());
}

// A host that is killed says nothing: its player notices within five seconds all the same.
TEST(HostDeath, AKilledHostIsNoticedWithinFiveSeconds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t host = Spawn([&] {
    ::close(fds[0]);
    return RunHost(fds[1], 30);
  });
  ::close(fds[1]);
  std::uint16_t port = 0;
  pollfd pfd{fds[0], POLLIN, 0};
  ASSERT_TRUE(::poll(&pfd, 1, 10000) == 1 && ::read(fds[0], &port, sizeof port) == sizeof port);
  ::close(fds[0]);
  EnetTransportConfig c;
  c.port = port;
  EnetTransport player(c);
  ASSERT_TRUE(player.StartClient());
  auto step = [&] {
    TransportEvent e;
    bool lost = false;
    while (player.Poll(Now(), e)) lost = lost || e.type == TransportEventType::Disconnected;
    player.Flush(Now());
    return lost;
  };
  for (double end = Now() + 5; Now() < end && !player.IsConnected();) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(player.IsConnected());
  for (double end = Now() + 1; Now() < end;) {  // in the room for a moment
    ASSERT_FALSE(step());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(host, SIGKILL);
  const double died = Now();
  bool lost = false;
  while (!lost && Now() - died < 10) {
    lost = step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(lost);
  EXPECT_LT(Now() - died, 5.0);
  Reap(host, Now() + 5);
}

}  // namespace
}  // namespace eng::test
