#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/net/transport/Packets.h"
#include "tests/engine/net/unit/transport/MemoryHarness.h"

namespace eng::test {
namespace {

constexpr auto kReliable = Channel::ReliableOrdered;
constexpr LinkAddress kServerPort = 27015;

// Deterministic junk: every length from empty to a full datagram, every first byte.
std::vector<Bytes> Junk(std::size_t count) {
  std::vector<Bytes> out;
  std::uint64_t x = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    Bytes d((x >> 33) % 1200);
    for (auto& b : d) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<std::uint8_t>(x >> 56);
    }
    if (!d.empty()) d[0] = static_cast<std::uint8_t>(i % 7);  // hit every packet kind
    out.push_back(std::move(d));
  }
  return out;
}

struct Connected : ::testing::Test {
  void SetUp() override { Start(20); }
  void Start(double garbageLimit) {
    MemoryTransportConfig config;
    config.transport.garbageLimit = garbageLimit;
    h = std::make_unique<MemoryHarness>(MemoryNetworkConfig{}, config);
    h->AddServer();
    h->AddClient();
    ASSERT_TRUE(h->RunUntil([&] { return h->AllConnected(); }, 5));
  }
  LinkAddress ClientPort() { return h->Client(1).transport->LocalPort(); }
  void Inject(LinkAddress from, const Bytes& d) { h->Network().Send(from, kServerPort, d, h->Now()); }

  std::unique_ptr<MemoryHarness> h;
};

TEST_F(Connected, JunkFromStrangersIsDroppedAndCounted) {
  const LinkAddress stranger = h->Network().BindEphemeral();
  const auto junk = Junk(500);
  for (const auto& d : junk) Inject(stranger, d);
  h->Step();
  auto stats = h->Server().transport->GetStats();
  EXPECT_EQ(stats.dropped, junk.size());
  EXPECT_EQ(h->Server().Of(TransportEventType::Connected).size(), 1u);
  // The real client is untouched and still talks.
  ASSERT_TRUE(h->Client(1).transport->Send(0, kReliable, Bytes{42}));
  ASSERT_TRUE(h->RunUntil([&] { return !h->Server().Data(1, kReliable).empty(); }, 2));
  EXPECT_EQ(h->Server().Data(1, kReliable)[0], Bytes{42});
}

TEST_F(Connected, APeerThatKeepsSendingGarbageIsDisconnected) {
  // A few bad datagrams now and then are tolerated...
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 5; ++i) Inject(ClientPort(), Bytes{static_cast<std::uint8_t>(9 + i), 1, 2});
    h->RunFor(3);
  }
  EXPECT_TRUE(h->Server().Of(TransportEventType::Disconnected).empty());
  EXPECT_EQ(h->Server().transport->GetStats().dropped, 25u);

  // ...a stream of them is not.
  LogCapture log;
  for (const auto& d : Junk(100)) Inject(ClientPort(), d);
  h->Step();
  EXPECT_EQ(h->Server().Count(TransportEventType::Disconnected, 1), 1u);
  EXPECT_TRUE(log.Contains("malformed"));
  ASSERT_TRUE(h->RunUntil([&] { return h->Client(1).Count(TransportEventType::Disconnected, 0) == 1; }, 1))
      << "the server tells the client it was dropped";
}

// Real datagrams cut at every byte, or with a forged token, are all refused; the intact
// ones replayed are duplicates and deliver nothing twice.
TEST_F(Connected, TruncatedForgedAndReplayedDatagramsDeliverNothingExtra) {
  Start(1e9);  // this test sends far more garbage than any limit, on purpose
  std::vector<Bytes> captured;
  const LinkAddress client = ClientPort();
  h->Network().SetTap([&](LinkAddress from, LinkAddress, std::span<const std::uint8_t> d) {
    if (from == client && PeekPacketKind(d) == PacketKind::Data) captured.emplace_back(d.begin(), d.end());
  });
  ASSERT_TRUE(h->Client(1).transport->Send(0, kReliable, MakeMessage(1, 0, 2500)));
  ASSERT_TRUE(h->Client(1).transport->Send(0, Channel::UnreliableSequenced, MakeMessage(1, 1, 10)));
  ASSERT_TRUE(h->RunUntil([&] { return h->Server().Data(1, kReliable).size() == 1; }, 2));
  h->Network().SetTap(nullptr);
  ASSERT_GE(captured.size(), 3u);

  const auto before = h->Server().transport->GetStats().dropped;
  std::uint64_t injected = 0;
  for (const auto& d : captured) {
    for (std::size_t cut = 0; cut < d.size(); ++cut, ++injected) {
      Inject(client, Bytes(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    Bytes forged = d;
    forged[1] ^= 0x5A;  // token
    Inject(client, forged);
    ++injected;
    h->Step();
  }
  EXPECT_EQ(h->Server().transport->GetStats().dropped - before, injected);
  for (const auto& d : captured) Inject(client, d);
  h->RunFor(1);
  EXPECT_EQ(h->Server().Data(1, kReliable).size(), 1u);
  EXPECT_EQ(h->Server().Data(1, Channel::UnreliableSequenced).size(), 1u);
  EXPECT_TRUE(h->Server().Of(TransportEventType::Disconnected).empty());
}

TEST_F(Connected, ControlPacketsWithTheWrongTokenOrNonceAreIgnored) {
  // A disconnect notice with a guessed token does not end the session.
  Inject(ClientPort(), EncodePacket(DisconnectNotice{0x12345678, DisconnectReason::Closed}));
  // Nor does a forged refuse or accept sent to the client.
  h->Network().Send(kServerPort, ClientPort(), EncodePacket(ConnectRefuse{1, RefuseReason::Full}), h->Now());
  h->Network().Send(kServerPort, ClientPort(), EncodePacket(ConnectAccept{1, 2, 3}), h->Now());
  h->RunFor(1);
  EXPECT_TRUE(h->Server().Of(TransportEventType::Disconnected).empty());
  EXPECT_TRUE(h->Client(1).Of(TransportEventType::Disconnected).empty());
  EXPECT_TRUE(h->Client(1).transport->IsConnected());
  EXPECT_EQ(h->Client(1).transport->AssignedClientId(), 1u);
}

}  // namespace
}  // namespace eng::test
