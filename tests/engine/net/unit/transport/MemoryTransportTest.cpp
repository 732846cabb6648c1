/*
 * Checks connection, delivery and shutdown behaviour of the transport from end to end over a
 * simulated network. A typical test builds a harness, waits for the handshake, queues messages or
 * breaks something, lets simulated time pass, and then compares the recorded events and statistics
 * with what it expects. Sent messages leave only when an endpoint is flushed, so a test must step
 * the harness before it looks for results. Time limits are in simulated seconds, at 30 steps per
 * second.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "tests/engine/net/unit/transport/MemoryHarness.h"

namespace eng::test {
namespace {

constexpr auto kConnected = TransportEventType::Connected;
constexpr auto kDisconnected = TransportEventType::Disconnected;
constexpr auto kReliable = Channel::ReliableOrdered;
constexpr auto kUnreliable = Channel::UnreliableSequenced;

// A bad but usable link. Times are in seconds and the other rates are fractions, so one datagram
// in ten is lost on average. Different seeds give different patterns of faults.
MemoryNetworkConfig Lossy(std::uint64_t seed) {
  MemoryNetworkConfig c;
  c.latency = 0.04;
  c.jitter = 0.03;
  c.loss = 0.10;
  c.duplicate = 0.05;
  c.reorder = 0.10;
  c.seed = seed;
  return c;
}

TEST(MemoryTransport, HandshakeAssignsClientIdsInOrder) {
  MemoryHarness h(Lossy(7));
  h.AddServer();
  h.AddClient();
  h.AddClient();
  ASSERT_TRUE(h.Started(0) && h.Started(1) && h.Started(2));
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 10));

  // Ids go 1, 2 in the order the requests arrive; each client learns its own.
  std::vector<ClientId> assigned = {h.Client(1).transport->AssignedClientId(),
                                    h.Client(2).transport->AssignedClientId()};
  // Sorted because a lost or delayed request can let the client that was added second get id 1.
  std::sort(assigned.begin(), assigned.end());
  EXPECT_EQ(assigned, (std::vector<ClientId>{1, 2}));
  std::vector<ClientId> announced;
  for (const auto& e : h.Server().Of(kConnected)) announced.push_back(e.peer);
  std::sort(announced.begin(), announced.end());
  EXPECT_EQ(announced, (std::vector<ClientId>{1, 2}));
  // Not sorted here, so this also requires Peers to list the ids in ascending order.
  EXPECT_EQ(h.Server().transport->Peers(), (std::vector<ClientId>{1, 2}));
  for (int c = 1; c <= 2; ++c) {
    ASSERT_EQ(h.Client(c).Of(kConnected).size(), 1u);
    EXPECT_EQ(h.Client(c).Of(kConnected)[0].peer, kServerClientId);
  }
  // Repeated requests and accepts under loss and duplication open nothing twice.
  h.RunFor(1);
  EXPECT_EQ(h.Server().Of(kConnected).size(), 2u);
  EXPECT_TRUE(h.Server().Of(kDisconnected).empty());
}

// Every reliable message arrives exactly once and in order, both ways, whatever the
// network does; unreliable ones never arrive older after newer.
TEST(MemoryTransport, ReliableDeliveryUnderLossJitterDuplicationAndReordering) {
  // The 60 messages cycle through these seven sizes. The server's index is shifted by c, so in
  // round 0 client 1 is sent 40 bytes and client 2 is sent 700, while both clients send 1 byte.
  const std::vector<std::size_t> sizes = {1, 40, 700, 1136, 1137, 5000, 60000};
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    MemoryHarness h(Lossy(seed));
    h.AddServer();
    h.AddClient();
    h.AddClient();
    ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 10));

    const std::uint32_t kCount = 60;
    // Grows once per round and not per client, so every receiver should see strictly rising
    // numbers, with gaps where messages were lost.
    std::uint32_t unreliableSeq = 0;
    for (std::uint32_t i = 0; i < kCount; ++i) {
      for (ClientId c = 1; c <= 2; ++c) {
        auto& client = *h.Client(c).transport;
        const std::uint32_t id = static_cast<std::uint32_t>(client.AssignedClientId());
        ASSERT_TRUE(h.Server().transport->Send(id, kReliable,
                                               MakeMessage(0, i, sizes[(i + c) % sizes.size()])));
        ASSERT_TRUE(client.Send(kServerClientId, kReliable, MakeMessage(id, i, sizes[i % sizes.size()])));
        ASSERT_TRUE(h.Server().transport->Send(id, kUnreliable, MakeMessage(0, unreliableSeq, 30)));
        ASSERT_TRUE(client.Send(kServerClientId, kUnreliable, MakeMessage(id, unreliableSeq, 30)));
      }
      ++unreliableSeq;
      if (i % 3 == 0) h.Step();  // several messages per tick, some ticks with none
    }
    // Waits for reliable messages only, since unreliable ones may never arrive. Testing for fewer
    // than kCount lets a surplus end the wait too, and the exact comparison below then reports it.
    auto complete = [&] {
      for (ClientId c = 1; c <= 2; ++c) {
        auto id = h.Client(c).transport->AssignedClientId();
        if (h.Client(c).Data(kServerClientId, kReliable).size() < kCount) return false;
        if (h.Server().Data(id, kReliable).size() < kCount) return false;
      }
      return true;
    };
    ASSERT_TRUE(h.RunUntil(complete, 60));
    h.RunFor(2);  // late duplicates would show up now

    for (ClientId c = 1; c <= 2; ++c) {
      const auto id = static_cast<std::uint32_t>(h.Client(c).transport->AssignedClientId());
      std::vector<Bytes> expectedAtClient, expectedAtServer;
      // Rebuilds both streams with the same formulas as the sending loop, so the two loops must
      // change together. Comparing whole lists checks content, order and count at once.
      for (std::uint32_t i = 0; i < kCount; ++i) {
        expectedAtClient.push_back(MakeMessage(0, i, sizes[(i + c) % sizes.size()]));
        expectedAtServer.push_back(MakeMessage(id, i, sizes[i % sizes.size()]));
      }
      EXPECT_EQ(h.Server().Data(id, kReliable), expectedAtServer) << "from client " << id;
      EXPECT_EQ(h.Client(c).Data(kServerClientId, kReliable), expectedAtClient) << "to client " << id;

      for (const auto* received : {&h.Client(c), &h.Server()}) {
        // The server files this client's messages under its id, while a client files everything it
        // receives under kServerClientId.
        ClientId from = received == &h.Server() ? id : kServerClientId;
        auto unreliable = received->Data(from, kUnreliable);
        EXPECT_FALSE(unreliable.empty());
        for (std::size_t k = 1; k < unreliable.size(); ++k) {
          // Strictly less, so a message delivered twice fails as well as one delivered late.
          EXPECT_LT(SequenceOf(unreliable[k - 1]), SequenceOf(unreliable[k]));
        }
      }
    }
    EXPECT_TRUE(h.Server().Of(kDisconnected).empty());
    EXPECT_EQ(h.Server().transport->GetStats().dropped, 0u) << "honest traffic is never dropped";
    const auto& net = h.Network().GetStats();
    // The configured loss is 10 percent and the check asks for more than 5, which leaves room for
    // variation between seeds.
    EXPECT_GT(net.lost, net.sent / 20) << "the network really did lose datagrams";
    EXPECT_GT(net.duplicated, 0u);
  }
}

TEST(MemoryTransport, UnreliableSequencedNeverDeliversOlderAfterNewer) {
  MemoryNetworkConfig config;
  config.latency = 0.02;
  // 0.2 s is six steps, and the loop below sends one message per step, so a datagram can be
  // overtaken by several later ones.
  config.jitter = 0.2;  // far more than a tick: datagrams overtake each other all the time
  config.reorder = 0.3;
  config.duplicate = 0.2;
  config.seed = 99;
  MemoryHarness h(config);
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 10));
  for (std::uint32_t i = 0; i < 300; ++i) {
    ASSERT_TRUE(h.Server().transport->Send(1, kUnreliable, MakeMessage(0, i, 20)));
    h.Step();
  }
  h.RunFor(2);
  auto got = h.Client(1).Data(kServerClientId, kUnreliable);
  // Guards the loop below, which would pass without checking anything if no message had arrived.
  ASSERT_GT(got.size(), 50u);
  EXPECT_LT(got.size(), 300u) << "with this much reordering some must be dropped as stale";
  for (std::size_t k = 1; k < got.size(); ++k) {
    EXPECT_LT(SequenceOf(got[k - 1]), SequenceOf(got[k]));
  }
}

TEST(MemoryTransport, ServerFullRefusesTheClient) {
  MemoryTransportConfig config;
  config.transport.maxClients = 1;
  MemoryHarness h({}, config);
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(1).transport->IsConnected(); }, 5));
  // Added only after the first client is connected, so the single place is surely taken.
  h.AddClient();
  ASSERT_TRUE(h.Started(2));
  // On a client the peer of an event is the server, whose id is 0, so a refusal shows up as a
  // Disconnected from peer 0 with no Connected before it.
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(2).Count(kDisconnected, 0) == 1; }, 2));
  EXPECT_TRUE(h.Client(2).Of(kConnected).empty());
  EXPECT_FALSE(h.Client(2).transport->IsConnected());
  EXPECT_EQ(h.Server().Of(kConnected).size(), 1u);
}

TEST(MemoryTransport, ClientThatCannotReachTheServerIsDisconnected) {
  MemoryTransportConfig config;
  config.transport.connectTimeout = 2.0;
  MemoryHarness h({}, config);
  // With no server added, this client is endpoint 0, which is why Started(0) refers to it. The
  // reference stays good because nothing is added afterwards.
  auto& client = h.AddClient();  // nobody listens on the port
  EXPECT_TRUE(h.Started(0)) << "the attempt started";
  ASSERT_TRUE(h.RunUntil([&] { return client.Count(kDisconnected, 0) == 1; }, 5));
  EXPECT_TRUE(client.Of(kConnected).empty());
  // Another second of steps gives a repeated Disconnected or a late Connected the chance to
  // appear.
  h.RunFor(1);
  EXPECT_EQ(client.events.size(), 1u) << "exactly one Disconnected";
}

TEST(MemoryTransport, SilentPeersTimeOutOnBothSides) {
  MemoryTransportConfig config;
  config.transport.timeout = 3.0;
  MemoryHarness h({}, config);
  h.AddServer();
  h.AddClient();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 5));
  // Twice the timeout with no message from the test, so only the transport's own traffic can keep
  // the peers connected.
  h.RunFor(config.transport.timeout * 2);  // keep-alives hold an idle connection open
  EXPECT_TRUE(h.Server().Of(kDisconnected).empty());

  const ClientId cut = h.Client(1).transport->AssignedClientId();
  // Blocking the port silences the link without telling either end, so the server and the client
  // must each notice by their own timeout.
  h.Network().SetBlocked(h.Client(1).transport->LocalPort(), true);
  ASSERT_TRUE(h.RunUntil([&] { return h.Server().Count(kDisconnected, cut) == 1; }, 10));
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(1).Count(kDisconnected, 0) == 1; }, 10));
  // The ids are 1 and 2, so 3 - cut is the other client: cutting 1 leaves 2, and cutting 2 leaves
  // 1.
  EXPECT_EQ(h.Server().transport->Peers(), (std::vector<ClientId>{3 - cut}));
  EXPECT_TRUE(h.Client(2).transport->IsConnected());
}

// A host that dies (killed, off the network) says nothing: its clients notice by the silence
// within 5 s, and a server notices a silent client as soon.
TEST(MemoryTransport, AServerThatDiesIsNoticedWithinFiveSeconds) {
  // Uses the default configuration, so the five-second bound below holds the default timeout to
  // account. Raising that default too far fails this test.
  MemoryHarness h;
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 5));
  h.RunFor(6);  // an idle room stays up
  ASSERT_TRUE(h.Client(1).Of(kDisconnected).empty());
  // This is the server's port. The server object keeps running, but nothing tells the client that
  // the link is cut.
  h.Network().SetBlocked(27015, true);
  const double died = h.Now();
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(1).Count(kDisconnected, 0) == 1; }, 10));
  EXPECT_LE(h.Now() - died, 5.0);
  EXPECT_FALSE(h.Client(1).transport->IsConnected());
}

// The link's word that the way to the server is gone (the relay's notice that the room's
// allocation ended) ends the client's connection at once, without waiting for the silence.
TEST(DatagramTransport, ALinkThatSaysTheServerIsGoneEndsTheConnectionAtOnce) {
  // A client's link over the memory network that can be told the server is gone.
  class GoneLink final : public DatagramLink {
   public:
    // Holds the flag by reference, so the test can flip it after the link has been moved into the
    // transport.
    GoneLink(MemoryNetwork& n, bool& gone) : n_(n), gone_(gone) {}
    bool OpenServer() override { return false; }
    bool OpenClient(LinkAddress& server) override {
      local_ = n_.BindEphemeral();
      // The address where the harness server listens; the transport learns from this output where
      // to send its connection request.
      server = 27015;
      return true;
    }
    void Close() override {
      // A local_ of 0 means no port is bound. Resetting it makes a second Close harmless and turns
      // SendTo and Receive into no-ops.
      if (local_) n_.Unbind(local_);
      local_ = 0;
    }
    void SendTo(LinkAddress to, std::span<const std::uint8_t> d, double now) override {
      if (local_) n_.Send(local_, to, d, now);
    }
    bool Receive(double now, LinkAddress& from, std::vector<std::uint8_t>& d) override {
      return local_ && n_.Receive(local_, now, from, d);
    }
    std::size_t MaxDatagram() const override { return n_.Config().maxDatagram; }
    std::string Describe() const override { return "gone link"; }
    bool ServerGone() const override { return gone_; }

   private:
    MemoryNetwork& n_;
    bool& gone_;
    LinkAddress local_ = 0;
  };
  MemoryHarness h;
  h.AddServer();
  bool gone = false;
  DatagramTransportConfig config;
  config.seed = 5;
  // Lives outside the harness, which therefore steps only the server. It is declared after h and
  // gone, so it is destroyed before the network and the flag that its link refers to.
  DatagramTransport client(std::make_unique<GoneLink>(h.Network(), gone), config);
  ASSERT_TRUE(client.StartClient());
  std::vector<TransportEvent> events;
  // Does for this client what the harness does for its own endpoints: poll until empty, then
  // flush, on the same clock.
  auto step = [&] {
    h.Step();
    TransportEvent e;
    while (client.Poll(h.Now(), e)) events.push_back(std::move(e));
    client.Flush(h.Now());
  };
  // Allows at most 60 steps, which is two simulated seconds.
  for (int i = 0; i < 60 && !client.IsConnected(); ++i) step();
  ASSERT_TRUE(client.IsConnected());
  gone = true;
  // One step only, so a client that waited for silence to run out would fail the checks below.
  step();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, kDisconnected);
  EXPECT_FALSE(client.IsConnected());
}

TEST(MemoryTransport, LeavingKickingAndServerShutdownAreSeenAtOnce) {
  MemoryHarness h;
  h.AddServer();
  h.AddClient();
  h.AddClient();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 5));
  const ClientId first = h.Client(1).transport->AssignedClientId();
  const ClientId second = h.Client(2).transport->AssignedClientId();

  // Each of the three departures gets at most one simulated second, so the other side has to learn
  // of it from a notice and not from a long silence.
  h.Client(1).transport->Shutdown();
  ASSERT_TRUE(h.RunUntil([&] { return h.Server().Count(kDisconnected, first) == 1; }, 1));

  h.Server().transport->DisconnectPeer(second);
  h.Step();
  EXPECT_EQ(h.Server().Count(kDisconnected, second), 1u) << "DisconnectPeer reports the drop";
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(2).Count(kDisconnected, 0) == 1; }, 1));
  EXPECT_EQ(h.Server().transport->Peers().size(), 1u);
  // An id that has been dropped is no longer a valid target, and Send reports that by returning
  // false.
  EXPECT_FALSE(h.Server().transport->Send(second, kReliable, Bytes{1}));

  h.Server().transport->Shutdown();
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(3).Count(kDisconnected, 0) == 1; }, 1));
  EXPECT_FALSE(h.Client(3).transport->IsConnected());
}

TEST(MemoryTransport, OversizedMessagesAreRefusedAndTheLargestArrives) {
  MemoryHarness h(Lossy(3));
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 10));
  auto& server = *h.Server().transport;
  const std::size_t maxReliable = server.MaxMessageSize(kReliable);
  const std::size_t maxUnreliable = server.MaxMessageSize(kUnreliable);
  EXPECT_EQ(maxReliable, 256u * 1024u);
  // An unreliable message has to fit into one datagram, while a reliable one may be far larger and
  // is split.
  EXPECT_EQ(maxUnreliable, server.DatagramPayload());

  LogCapture log;
  // One byte over each limit. Both calls must return false and log an error, hence the count of 2.
  EXPECT_FALSE(server.Send(1, kReliable, Bytes(maxReliable + 1)));
  EXPECT_FALSE(server.Send(1, kUnreliable, Bytes(maxUnreliable + 1)));
  EXPECT_EQ(log.Count(LogKind::Error, "refused a message"), 2);

  const Bytes largest = MakeMessage(0, 1, maxReliable);
  ASSERT_TRUE(server.Send(1, kReliable, largest));
  ASSERT_TRUE(server.Send(1, kUnreliable, MakeMessage(0, 2, maxUnreliable)));
  // Waits for the reliable message only, because the lossy link may drop the unreliable one for
  // good.
  ASSERT_TRUE(h.RunUntil([&] { return !h.Client(1).Data(0, kReliable).empty(); }, 30));
  EXPECT_EQ(h.Client(1).Data(0, kReliable), std::vector<Bytes>{largest});
  // Every datagram stays within the network's limit (the network drops bigger ones).
  EXPECT_EQ(h.Network().GetStats().oversized, 0u);
}

TEST(MemoryTransport, ATicksSmallMessagesShareOneDatagram) {
  MemoryHarness h;
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 5));
  auto& server = *h.Server().transport;
  // Taken after the handshake, so the differences below cover a single step of traffic.
  const auto before = server.GetStats();
  for (std::uint32_t i = 0; i < 40; ++i) {
    ASSERT_TRUE(server.Send(1, kReliable, MakeMessage(0, i, 16)));
    ASSERT_TRUE(server.Send(1, kUnreliable, MakeMessage(0, i, 8)));
  }
  h.Step();
  const auto after = server.GetStats();
  // The 80 messages were only queued by Send, and one flush packs both channels into the same
  // datagram.
  EXPECT_EQ(after.datagramsSent - before.datagramsSent, 1u);
  // The payload is 40 * 24 = 960 bytes, so the whole datagram must stay below 1260.
  EXPECT_LT(after.bytesSent - before.bytesSent, 40u * (16 + 8) + 300u) << "little framing overhead";
  h.RunFor(0.5);
  EXPECT_EQ(h.Client(1).Data(0, kReliable).size(), 40u);
  // Expects all 40 unreliable messages, so it depends on the default network losing nothing.
  EXPECT_EQ(h.Client(1).Data(0, kUnreliable).size(), 40u);
}

TEST(MemoryTransport, PortInUseFailsToStart) {
  MemoryHarness h;
  h.AddServer();
  // Must exist before the second start, because the message is logged during that call.
  LogCapture log;
  h.AddServer();
  EXPECT_TRUE(h.Started(0));
  EXPECT_FALSE(h.Started(1));
  EXPECT_TRUE(log.Contains("already in use"));
}

TEST(MemoryTransport, RestartedClientGetsAFreshSessionAndId) {
  MemoryHarness h;
  h.AddServer();
  h.AddClient();
  ASSERT_TRUE(h.RunUntil([&] { return h.AllConnected(); }, 5));
  h.Client(1).transport->Shutdown();
  // Restarts the same transport object, so the client keeps index 1 and its earlier events.
  ASSERT_TRUE(h.Client(1).transport->StartClient());
  // AllConnected would not work here: the server's history gets a second Connected while there is
  // only one client.
  ASSERT_TRUE(h.RunUntil([&] { return h.Client(1).transport->IsConnected(); }, 5));
  EXPECT_EQ(h.Client(1).transport->AssignedClientId(), 2u) << "ids are never reused";
  EXPECT_EQ(h.Server().Count(kDisconnected, 1), 1u);
  EXPECT_EQ(h.Server().transport->Peers(), (std::vector<ClientId>{2}));
}

}  // namespace
}  // namespace eng::test
