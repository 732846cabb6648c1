// The ENet transport over real UDP on 127.0.0.1: in one process, and as one server and two
// clients in separate processes. Every wait is bounded by a deadline; nothing asserts on
// how long anything took.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "engine/core/Log.h"
#include "engine/net/transport/EnetTransport.h"
#include "tests/engine/net/unit/transport/TestMessages.h"

namespace eng::test {
namespace {

// Drives transports by hand and checks what reaches the other end. A Node polls its transport in
// Step and stores the events, and Count and Data query that store. StepUntil runs a group of nodes
// round by round until a condition holds. MakeMessage builds messages from a sender, a sequence
// number and a size, so a receiver can rebuild the exact bytes it expects. In the multi-process
// test Spawn forks the server and client bodies, the server's port comes back through a pipe, and
// Reap turns each child's end into a result.
constexpr auto kReliable = Channel::ReliableOrdered;
constexpr auto kUnreliable = Channel::UnreliableSequenced;

// Seconds on the steady clock, which does not jump when the system time is set. The epoch is
// arbitrary, so only differences and comparisons mean anything.
double WallClock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Node {
  explicit Node(EnetTransportConfig config) : transport(std::move(config)) {}
  EnetTransport transport;
  std::vector<TransportEvent> events;

  // One round: drains the transport until Poll has nothing more, then flushes with the same time
  // stamp. Events are appended, so history builds up until a caller clears it.
  void Step() {
    TransportEvent e;
    const double now = WallClock();
    while (transport.Poll(now, e)) events.push_back(std::move(e));
    transport.Flush(now);
  }
  // Each comparison adds 0 or 1. On a client node the server is peer 0.
  std::size_t Count(TransportEventType type, ClientId peer) const {
    std::size_t n = 0;
    for (const auto& e : events) n += e.type == type && e.peer == peer;
    return n;
  }
  // Copies the payloads in arrival order and covers everything since events was last cleared, so
  // repeated calls return earlier messages again.
  std::vector<Bytes> Data(ClientId from, Channel channel) const {
    std::vector<Bytes> out;
    for (const auto& e : events) {
      if (e.type == TransportEventType::Data && e.peer == from && e.channel == channel) out.push_back(e.payload);
    }
    return out;
  }
};

// Steps every node until `done` or the deadline; returns whether `done` held.
bool StepUntil(std::vector<Node*> nodes, const std::function<bool()>& done, double seconds = 5) {
  const double end = WallClock() + seconds;
  // The condition is tested before the deadline and before the first step, so one that already
  // holds succeeds without stepping. It runs once per round, which lets a condition also send
  // traffic.
  while (!done()) {
    if (WallClock() > end) return false;
    for (Node* n : nodes) n->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

EnetTransportConfig ServerConfig() {
  EnetTransportConfig c;
  c.port = 0;  // any free port; the test reads it back
  return c;
}
EnetTransportConfig ClientConfig(std::uint16_t port) {
  EnetTransportConfig c;
  c.port = port;
  return c;
}

// Cycles through sizes from a few bytes to 100000. SizeFor(1, 0) is 900, SizeFor(1, 3) is 100000
// and SizeFor(1, 4) wraps round to 3. Callers pass id for server to client and id + 1 for the way
// back, so one index has different sizes in each direction; sender and receiver must use the same
// formula.
std::size_t SizeFor(std::uint32_t sender, std::uint32_t i) {
  static constexpr std::size_t kSizes[] = {3, 900, 1300, 5000, 100000};
  return kSizes[(i + sender) % 5];
}

TEST(EnetTransport, StartServerOnABusyPortFails) {
  Node first(ServerConfig());
  ASSERT_TRUE(first.transport.StartServer());
  const std::uint16_t port = first.transport.BoundPort();
  ASSERT_NE(port, 0);
  EnetTransportConfig same;
  same.port = port;
  Node second(same);
  // The capture has to exist before the failing start, or the message would be missed. The first
  // node stays alive and keeps the port taken.
  LogCapture log;
  EXPECT_FALSE(second.transport.StartServer());
  EXPECT_TRUE(log.Contains("cannot listen"));
}

TEST(EnetTransport, ServerAndTwoClientsInOneProcess) {
  Node server(ServerConfig());
  ASSERT_TRUE(server.transport.StartServer());
  Node a(ClientConfig(server.transport.BoundPort()));
  Node b(ClientConfig(server.transport.BoundPort()));
  ASSERT_TRUE(a.transport.StartClient());
  ASSERT_TRUE(b.transport.StartClient());
  std::vector<Node*> all = {&server, &a, &b};
  ASSERT_TRUE(StepUntil(all, [&] { return a.transport.IsConnected() && b.transport.IsConnected(); }));
  // Compared as a set because either client may be the first to get its id.
  std::set<ClientId> ids = {a.transport.AssignedClientId(), b.transport.AssignedClientId()};
  EXPECT_EQ(ids, (std::set<ClientId>{1, 2}));
  EXPECT_EQ(server.transport.Peers(), (std::vector<ClientId>{1, 2}));
  EXPECT_EQ(a.Count(TransportEventType::Connected, 0), 1u);

  constexpr std::uint32_t kCount = 20;
  for (Node* c : {&a, &b}) {
    auto id = static_cast<std::uint32_t>(c->transport.AssignedClientId());
    for (std::uint32_t i = 0; i < kCount; ++i) {
      ASSERT_TRUE(server.transport.Send(id, kReliable, MakeMessage(0, i, SizeFor(id, i))));
      ASSERT_TRUE(c->transport.Send(0, kReliable, MakeMessage(id, i, SizeFor(id + 1, i))));
    }
  }
  std::uint32_t seq = 1;
  // Sends first and judges afterwards, so each call adds one unreliable message per direction even
  // when it returns false. The sequence rises by one per round and is shared by both clients.
  auto done = [&] {
    // Unreliable data goes out every round until each side has seen some.
    for (Node* c : {&a, &b}) {
      auto id = static_cast<std::uint32_t>(c->transport.AssignedClientId());
      server.transport.Send(id, kUnreliable, MakeMessage(0, seq, 64));
      c->transport.Send(0, kUnreliable, MakeMessage(id, seq, 64));
    }
    ++seq;
    for (Node* c : {&a, &b}) {
      auto id = c->transport.AssignedClientId();
      if (c->Data(0, kReliable).size() < kCount || server.Data(id, kReliable).size() < kCount) return false;
      if (c->Data(0, kUnreliable).empty() || server.Data(id, kUnreliable).empty()) return false;
    }
    return true;
  };
  ASSERT_TRUE(StepUntil(all, done, 10));
  for (Node* c : {&a, &b}) {
    auto id = static_cast<std::uint32_t>(c->transport.AssignedClientId());
    std::vector<Bytes> toClient, toServer;
    for (std::uint32_t i = 0; i < kCount; ++i) {
      toClient.push_back(MakeMessage(0, i, SizeFor(id, i)));
      toServer.push_back(MakeMessage(id, i, SizeFor(id + 1, i)));
    }
    // Comparing whole vectors catches loss, duplicates, reordering and damaged bytes at once.
    EXPECT_EQ(c->Data(0, kReliable), toClient);
    EXPECT_EQ(server.Data(id, kReliable), toServer);
    // Checks both directions with the same code: what the client got from peer 0, and what the
    // server got from this client.
    for (const auto& [node, from, sender] :
         {std::tuple{c, ClientId{0}, 0u}, std::tuple{&server, ClientId{id}, id}}) {
      auto got = node->Data(from, kUnreliable);
      // Unreliable messages may go missing but must not repeat or go back: 1, 2, 5 passes, while
      // 1, 3, 2 fails. Each payload is rebuilt from the sequence number it carries.
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k], MakeMessage(sender, SequenceOf(got[k]), 64));
        if (k > 0) { EXPECT_LT(SequenceOf(got[k - 1]), SequenceOf(got[k])); }
      }
    }
  }

  // A client that leaves is seen by the server; a kicked one is told.
  const ClientId leaving = a.transport.AssignedClientId();
  const ClientId kicked = b.transport.AssignedClientId();
  a.transport.Shutdown();
  ASSERT_TRUE(StepUntil(all, [&] { return server.Count(TransportEventType::Disconnected, leaving) == 1; }));
  server.transport.DisconnectPeer(kicked);
  // Events enter the node's list in Step, so the server's own record of the kick appears after the
  // next one.
  EXPECT_EQ(server.Count(TransportEventType::Disconnected, kicked), 0u);
  server.Step();
  EXPECT_EQ(server.Count(TransportEventType::Disconnected, kicked), 1u);
  ASSERT_TRUE(StepUntil(all, [&] { return b.Count(TransportEventType::Disconnected, 0) == 1; }));
  EXPECT_FALSE(b.transport.IsConnected());
  EXPECT_TRUE(server.transport.Peers().empty());
}

TEST(EnetTransport, FullServerAndOversizedMessagesAreRefused) {
  EnetTransportConfig config = ServerConfig();
  config.maxClients = 1;
  Node server(config);
  ASSERT_TRUE(server.transport.StartServer());
  Node a(ClientConfig(server.transport.BoundPort()));
  Node b(ClientConfig(server.transport.BoundPort()));
  ASSERT_TRUE(a.transport.StartClient());
  std::vector<Node*> all = {&server, &a, &b};
  // The first client must hold the single slot before the second one starts, or either could be
  // the one turned away.
  ASSERT_TRUE(StepUntil(all, [&] { return a.transport.IsConnected(); }));
  ASSERT_TRUE(b.transport.StartClient());
  ASSERT_TRUE(StepUntil(all, [&] { return b.Count(TransportEventType::Disconnected, 0) == 1; }));
  EXPECT_EQ(b.Count(TransportEventType::Connected, 0), 0u);
  EXPECT_EQ(server.transport.Peers(), (std::vector<ClientId>{1}));

  LogCapture log;
  // One byte over each channel's limit: MaxMessageSize for reliable messages, DatagramPayload for
  // unreliable ones. Each refusal must log an error, hence the count of 2 below.
  EXPECT_FALSE(server.transport.Send(1, kReliable, Bytes(server.transport.MaxMessageSize(kReliable) + 1)));
  EXPECT_FALSE(a.transport.Send(0, kUnreliable, Bytes(a.transport.DatagramPayload() + 1)));
  EXPECT_EQ(log.Count(LogKind::Error, "refused a message"), 2);
  // A message of exactly the limit must still arrive whole.
  const Bytes largest = MakeMessage(0, 7, server.transport.MaxMessageSize(kReliable));
  ASSERT_TRUE(server.transport.Send(1, kReliable, largest));
  ASSERT_TRUE(StepUntil(all, [&] { return !a.Data(0, kReliable).empty(); }));
  EXPECT_EQ(a.Data(0, kReliable), std::vector<Bytes>{largest});

  // A tick's small messages leave in a few datagrams, not one each.
  const auto before = server.transport.GetStats().datagramsSent;
  for (std::uint32_t i = 0; i < 50; ++i) {
    ASSERT_TRUE(server.transport.Send(1, kReliable, MakeMessage(0, i, 16)));
  }
  server.transport.Flush(WallClock());
  EXPECT_LE(server.transport.GetStats().datagramsSent - before, 4u);
  // The largest message is still in the event list, so 1 + 50 makes 51.
  ASSERT_TRUE(StepUntil(all, [&] { return a.Data(0, kReliable).size() == 51; }));

  server.transport.Shutdown();
  ASSERT_TRUE(StepUntil(all, [&] { return a.Count(TransportEventType::Disconnected, 0) == 1; }));
}

TEST(EnetTransport, UnreachableServerEndsInDisconnected) {
  std::uint16_t port = 0;
  {
    Node probe(ServerConfig());  // find a port nobody listens on once it closes
    ASSERT_TRUE(probe.transport.StartServer());
    port = probe.transport.BoundPort();
  }
  EnetTransportConfig config = ClientConfig(port);
  // Well below the 5 seconds StepUntil allows by default, so the attempt gives up before the test
  // does.
  config.connectTimeout = 0.5;
  Node client(config);
  ASSERT_TRUE(client.transport.StartClient()) << "the attempt starts";
  ASSERT_TRUE(StepUntil({&client}, [&] { return client.Count(TransportEventType::Disconnected, 0) == 1; }));
  // A single event means that no Connected came before the Disconnected.
  EXPECT_EQ(client.events.size(), 1u);
  EXPECT_FALSE(client.transport.IsConnected());
}

// ---------------------------------------------------------------- separate processes

constexpr std::uint32_t kProcessCount = 30;
// Both markers lie above the data sequences 0 to 29, so the sequence number alone tells them
// apart. They are looked for on the reliable channel only; unreliable sequences count up freely
// and may pass these values.
constexpr std::uint32_t kDone = 1000;  // client: "I have everything"
constexpr std::uint32_t kBye = 2000;   // server: "then leave"

// Exit codes say which check failed in a child.
int RunServerProcess(int portPipe) {
  Node server(ServerConfig());
  if (!server.transport.StartServer()) return 10;
  std::uint16_t port = server.transport.BoundPort();
  // The port travels as raw bytes, which works because both ends of the pipe run on the same
  // machine from the same program.
  if (write(portPipe, &port, sizeof port) != sizeof port) return 11;
  close(portPipe);

  std::map<ClientId, std::uint32_t> nextReliable, lastUnreliable;
  std::set<ClientId> done, gotUnreliable, sentAll;
  std::uint32_t seq = 1;
  const double end = WallClock() + 20;
  while (WallClock() < end) {
    server.Step();
    for (auto& e : server.events) {
      if (e.type == TransportEventType::Connected) {
        nextReliable[e.peer] = 0;
        auto id = static_cast<std::uint32_t>(e.peer);
        for (std::uint32_t i = 0; i < kProcessCount; ++i) {
          if (!server.transport.Send(e.peer, kReliable, MakeMessage(0, i, SizeFor(id, i)))) return 12;
        }
        sentAll.insert(e.peer);
      } else if (e.type == TransportEventType::Data && e.channel == kReliable) {
        auto id = static_cast<std::uint32_t>(e.peer);
        if (SequenceOf(e.payload) == kDone) {
          // The reliable channel keeps order, so the done marker must come after all 30 data
          // messages.
          if (nextReliable[e.peer] != kProcessCount) return 13;
          done.insert(e.peer);
          server.transport.Send(e.peer, kReliable, MakeMessage(0, kBye, 8));
        } else {
          // Takes the current index and then advances it. The first message from client 1 must be
          // index 0 with size SizeFor(2, 0), which is 1300.
          const std::uint32_t expected = nextReliable[e.peer]++;
          if (e.payload != MakeMessage(id, expected, SizeFor(id + 1, expected))) return 14;
        }
      } else if (e.type == TransportEventType::Data) {
        auto id = static_cast<std::uint32_t>(e.peer);
        std::uint32_t s = SequenceOf(e.payload);
        if (e.payload != MakeMessage(id, s, 64)) return 15;
        // The first message from a peer has no predecessor, so the order check starts with the
        // second.
        if (gotUnreliable.count(e.peer) && s <= lastUnreliable[e.peer]) return 16;
        lastUnreliable[e.peer] = s;
        gotUnreliable.insert(e.peer);
      } else if (e.type == TransportEventType::Disconnected) {
        if (!done.count(e.peer)) return 17;  // left before finishing
      }
    }
    server.events.clear();
    for (ClientId id : sentAll) server.transport.Send(id, kUnreliable, MakeMessage(0, seq, 64));
    ++seq;
    // Success also needs an empty peer list, so the server stays up until both clients have
    // received the bye and left.
    if (done.size() == 2 && gotUnreliable.size() == 2 && server.transport.Peers().empty()) {
      return done == std::set<ClientId>{1, 2} ? 0 : 18;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 19;  // deadline
}

int RunClientProcess(std::uint16_t port) {
  Node client(ClientConfig(port));
  if (!client.transport.StartClient()) return 30;
  if (!StepUntil({&client}, [&] { return client.transport.IsConnected(); }, 10)) return 31;
  const auto id = static_cast<std::uint32_t>(client.transport.AssignedClientId());
  if (id != 1 && id != 2) return 32;
  for (std::uint32_t i = 0; i < kProcessCount; ++i) {
    if (!client.transport.Send(0, kReliable, MakeMessage(id, i, SizeFor(id + 1, i)))) return 33;
  }
  std::uint32_t nextReliable = 0, lastUnreliable = 0, seq = 1;
  bool sentDone = false;
  const double end = WallClock() + 20;
  while (WallClock() < end) {
    client.Step();
    for (auto& e : client.events) {
      if (e.type == TransportEventType::Disconnected) return 34;
      if (e.type != TransportEventType::Data || e.peer != 0) continue;
      if (e.channel == kReliable) {
        if (SequenceOf(e.payload) == kBye) {
          // A bye is valid only as the answer to this client's done marker.
          if (!sentDone) return 35;
          client.transport.Shutdown();
          return 0;
        }
        if (e.payload != MakeMessage(0, nextReliable, SizeFor(id, nextReliable))) return 36;
        ++nextReliable;
      } else {
        std::uint32_t s = SequenceOf(e.payload);
        // The server counts from 1, so starting at 0 lets the first message pass. A client that
        // joins late may see a higher first number.
        if (e.payload != MakeMessage(0, s, 64) || s <= lastUnreliable) return 37;
        lastUnreliable = s;
      }
    }
    client.events.clear();
    // Sent every round, also after the done marker, so a few lost datagrams do not keep the server
    // waiting.
    client.transport.Send(0, kUnreliable, MakeMessage(id, seq++, 64));
    if (!sentDone && nextReliable == kProcessCount && lastUnreliable > 0) {
      client.transport.Send(0, kReliable, MakeMessage(id, kDone, 8));
      sentDone = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 38;
}

pid_t Spawn(const std::function<int()>& body) {
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    Log::SetEcho(false);
    // Leaves at once with the body's result, so the child never returns into the test runner.
    _exit(body());
  }
  return pid;
}

// Waits for a child until the deadline; kills it if it overstays. Returns its exit code, or
// -1 if it was killed or crashed.
int Reap(pid_t pid, double deadline) {
  int status = 0;
  // The deadline is a point in time, not a duration. One already reached skips the loop and kills
  // the child at once.
  while (WallClock() < deadline) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Blocks until the killed child is collected, so no zombie remains.
  waitpid(pid, &status, 0);
  return -1;
}

TEST(EnetTransport, ServerAndTwoClientsInSeparateProcesses) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t server = Spawn([&] {
    close(fds[0]);
    return RunServerProcess(fds[1]);
  });
  ASSERT_GT(server, 0);
  // With the parent's write end closed, a server that dies early ends the pipe: poll wakes, read
  // returns 0 and the test fails without using up the 10 seconds.
  close(fds[1]);
  std::uint16_t port = 0;
  pollfd pfd{fds[0], POLLIN, 0};
  const bool ready = poll(&pfd, 1, 10000) == 1 && read(fds[0], &port, sizeof port) == sizeof port;
  close(fds[0]);
  if (!ready) {
    Reap(server, WallClock());
    FAIL() << "the server process did not report its port";
  }
  pid_t a = Spawn([&] { return RunClientProcess(port); });
  pid_t b = Spawn([&] { return RunClientProcess(port); });
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // One deadline is shared by the three children, so waiting long for one leaves less time for the
  // next.
  const double deadline = WallClock() + 30;
  EXPECT_EQ(Reap(a, deadline), 0) << "client A";
  EXPECT_EQ(Reap(b, deadline), 0) << "client B";
  EXPECT_EQ(Reap(server, deadline), 0) << "server";
}

}  // namespace
}  // namespace eng::test
