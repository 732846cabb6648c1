// A host and two clients talking through a real relay on loopback with the room transport.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "apps/roomd/RelayServer.h"
#include "apps/roomd/RelayService.h"
#include "engine/services/RelayLink.h"

using namespace eng;
using namespace eng::services;

namespace {

// Seconds on the steady clock, which is not moved by changes to the system time, so deadlines and
// time differences stay valid.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Starts a relay and takes out three grants on one allocation, for a host and clients a and b; the
// tests then build transports or links from the resulting data.
struct RelayRoom : ::testing::Test {
  std::mutex lock;
  roomd::RelayService service{10, 30, [](unsigned char* p, std::size_t n) { randombytes_buf(p, n); }};
  // Holds the service and the mutex declared above it. Members are destroyed in reverse order, so
  // the server goes first; keep it below both.
  roomd::RelayServer server{service, lock};
  RelayServerData hostData, aData, bData;

  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, error)) << error;
    roomd::RelayGrant h, a, b;
    std::string code;
    {
      // The server was given this same mutex, so the running relay and the test do not touch the
      // service at once.
      std::lock_guard g(lock);
      ASSERT_TRUE(service.Allocate("host", 2, Now(), h).Ok());
      // The host's grant must exist first: its allocation id yields the code with which a and b
      // join.
      ASSERT_TRUE(service.JoinCode("host", h.allocationId, code).Ok());
      ASSERT_TRUE(service.Join("a", code, Now(), a).Ok());
      ASSERT_TRUE(service.Join("b", code, Now(), b).Ok());
    }
    // Turns a grant into what a transport needs, adding the address and the port the system chose
    // for port 0.
    auto data = [&](const roomd::RelayGrant& g) {
      RelayServerData d;
      d.host = "127.0.0.1";
      d.port = server.Port();
      d.allocationId = g.allocationId;
      d.connection = g.connection;
      d.key = g.key;
      return d;
    };
    hostData = data(h);
    aData = data(a);
    bData = data(b);
  }
};

// Polls every transport until `done` or a deadline (a few seconds).
template <typename Done>
bool PumpUntil(std::vector<Transport*> ts, std::vector<std::vector<TransportEvent>>& events, Done done,
               double seconds = 5) {
  const double deadline = Now() + seconds;
  // Events gathered by an earlier call are kept, so a test can pass the same list again and count
  // from the start. A shorter list of transports drops the slots beyond it.
  events.resize(ts.size());
  while (Now() < deadline) {
    for (std::size_t i = 0; i < ts.size(); ++i) {
      TransportEvent e;
      while (ts[i]->Poll(Now(), e)) events[i].push_back(e);
      // Flushed after its events are drained, so that answers to what just arrived leave in the
      // same round.
      ts[i]->Flush(Now());
    }
    // Tested after every transport has had its turn, so a condition over several of them sees the
    // whole round.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

int Count(const std::vector<TransportEvent>& ev, TransportEventType t) {
  int n = 0;
  for (auto& e : ev) n += e.type == t;
  return n;
}

}  // namespace

TEST_F(RelayRoom, HostAndClientsConnectAndExchangeBothWays) {
  auto host = MakeRelayTransport(hostData, true);
  auto a = MakeRelayTransport(aData, false);
  auto b = MakeRelayTransport(bData, false);
  ASSERT_TRUE(host->StartServer());
  ASSERT_TRUE(a->StartClient());
  ASSERT_TRUE(b->StartClient());
  std::vector<std::vector<TransportEvent>> ev;
  std::vector<Transport*> all{host.get(), a.get(), b.get()};
  // The host sees one Connected event per client, so it waits for two, while each client sees one.
  ASSERT_TRUE(PumpUntil(all, ev, [&] {
    return Count(ev[0], TransportEventType::Connected) == 2 && Count(ev[1], TransportEventType::Connected) == 1 &&
           Count(ev[2], TransportEventType::Connected) == 1;
  }));

  const std::vector<std::uint8_t> hello = {'o', 'l', 'a'};
  ASSERT_TRUE(a->Send(kServerClientId, Channel::ReliableOrdered, hello));
  std::vector<std::uint8_t> big(50000);
  // Neighbouring bytes differ, so the comparison below checks the content and not just the length.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  // The host learns its peers from the Connected events, whose peer value is the address to send
  // to.
  for (auto& e : ev[0])
    if (e.type == TransportEventType::Connected) { ASSERT_TRUE(host->Send(e.peer, Channel::ReliableOrdered, big)); }
  ASSERT_TRUE(PumpUntil(all, ev, [&] {
    return Count(ev[0], TransportEventType::Data) >= 1 && Count(ev[1], TransportEventType::Data) >= 1 &&
           Count(ev[2], TransportEventType::Data) >= 1;
  }));
  for (auto& e : ev[0])
    if (e.type == TransportEventType::Data) { EXPECT_EQ(e.payload, hello); }
  // Slots follow the order of the transport list: 0 is the host, 1 and 2 are a and b.
  for (int c : {1, 2})
    for (auto& e : ev[c])
      if (e.type == TransportEventType::Data) { EXPECT_EQ(e.payload, big); }

  // The host leaving reaches the clients at once (not after a time-out).
  host->Shutdown();
  // The list now holds just the clients, so a's new events go to slot 0, behind the host's old
  // ones, and b's to slot 1. Counting Disconnected alone keeps the older events from mattering.
  ASSERT_TRUE(PumpUntil({a.get(), b.get()}, ev, [&] {
    return Count(ev[0], TransportEventType::Disconnected) == 1 && Count(ev[1], TransportEventType::Disconnected) == 1;
  }));
}

TEST_F(RelayRoom, AWrongKeyNeverConnects) {
  RelayServerData forged = aData;
  // One flipped bit is enough to make the client's key differ from the one the relay holds.
  forged.key[0] ^= 1;
  auto host = MakeRelayTransport(hostData, true);
  ASSERT_TRUE(host->StartServer());
  auto bad = MakeRelayTransport(forged, false);
  EXPECT_FALSE(bad->StartClient());  // the relay never acknowledges it
  std::vector<std::vector<TransportEvent>> ev;
  // The condition is never true, so this pumps the host for the full half second, and the false it
  // returns is expected.
  PumpUntil({host.get()}, ev, [] { return false; }, 0.5);
  EXPECT_EQ(Count(ev[0], TransportEventType::Connected), 0);
  // The attempts did arrive: the relay counted them as forged, so the missing connection is not
  // just lost traffic.
  EXPECT_GT(service.Stats().forged, 0u);
}

// Opening a link ahead, a frame at a time: no call waits for the relay's answer, and the
// transport built on the open link starts without waiting either.
TEST_F(RelayRoom, ALinkOpensAheadWithoutBlockingAndItsTransportStartsAtOnce) {
  auto link = std::make_unique<RelayLink>(hostData, true);
  const double begun = Now();
  ASSERT_TRUE(link->BeginOpen());
  EXPECT_LT(Now() - begun, 0.1) << "beginning sends the bind and returns";
  RelayLink::OpenProgress progress = link->PollOpen();
  // Pending means ask again later. The 5 seconds run from the start of opening, so an answer that
  // never comes ends the loop and fails the check below.
  while (progress == RelayLink::OpenProgress::Pending && Now() - begun < 5) {
    const double before = Now();
    progress = link->PollOpen();
    EXPECT_LT(Now() - before, 0.05) << "a poll never waits for the relay";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(progress, RelayLink::OpenProgress::Open);

  // The transport takes over the open link, and the local pointer is empty from here on.
  DatagramTransport host(std::move(link), {});
  const double started = Now();
  ASSERT_TRUE(host.StartServer());
  EXPECT_LT(Now() - started, 0.05) << "the link was open: nothing left to wait for";
  auto a = MakeRelayTransport(aData, false);
  ASSERT_TRUE(a->StartClient());
  std::vector<std::vector<TransportEvent>> ev;
  std::vector<Transport*> all{&host, a.get()};
  // A client getting through shows that the link opened ahead really carries traffic.
  EXPECT_TRUE(PumpUntil(all, ev, [&] { return Count(ev[1], TransportEventType::Connected) == 1; }));
}

TEST_F(RelayRoom, AnUnusableLinkFailsAtOnceAndAReleasedAllocationEndsAtOnce) {
  RelayServerData wrong = hostData;
  wrong.connection = 1;  // a client's connection cannot host
  RelayLink bad(wrong, true);
  EXPECT_FALSE(bad.BeginOpen());
  // Polling after a failed start reports Failed, not Pending, so a caller that loops while Pending
  // stops.
  EXPECT_EQ(bad.PollOpen(), RelayLink::OpenProgress::Failed);

  // Given up before any link opened on it: one close ends it, without the idle time-out.
  EXPECT_FALSE(ReleaseRelayAllocation(aData)) << "only the host's connection can end it";
  ASSERT_TRUE(ReleaseRelayAllocation(hostData));
  const double deadline = Now() + 5;
  // Starts at 1 so that the final check cannot pass without a count having been read.
  std::size_t left = 1;
  while (Now() < deadline) {
    {
      // Held just for the count and released before the sleep, so the relay can take it to handle
      // the close.
      std::lock_guard g(lock);
      left = service.AllocationCount();
    }
    if (left == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(left, 0u);
}
