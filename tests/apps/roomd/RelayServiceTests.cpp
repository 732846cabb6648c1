// The relay forwards only between a host and its own clients, and drops forged or replayed
// datagrams.
#include <gtest/gtest.h>
#include <sodium.h>

#include "apps/roomd/RelayService.h"

using namespace roomd;
using namespace eng::relay;

namespace {

struct Peer {
  RelayGrant grant;
  Endpoint ep;
  std::uint64_t seq = 0;
  ReplayWindow window;

  std::vector<std::uint8_t> Make(Kind kind, std::vector<std::uint8_t> plain) {
    Header h;
    h.kind = kind;
    h.allocation = grant.allocationId;
    h.connection = grant.connection;
    h.sequence = ++seq;
    std::vector<std::uint8_t> d;
    EXPECT_TRUE(Seal(h, Direction::ToRelay, grant.key, plain, d));
    return d;
  }
  // Opens what the relay sent to this peer; false if it was not for it or not authentic.
  bool Read(const Outgoing& o, Header& h, std::vector<std::uint8_t>& plain) {
    return o.to == ep && Open(o.bytes, Direction::FromRelay, grant.key, h, plain) && window.Accept(h.sequence);
  }
};

struct Relay : ::testing::Test {
  double now = 100;
  std::unique_ptr<RelayService> relay;
  std::vector<Outgoing> out;
  Peer host, a, b;

  void SetUp() override {
    ASSERT_TRUE(InitCrypto());
    relay = std::make_unique<RelayService>(10, 10.0, [](unsigned char* p, std::size_t n) { randombytes_buf(p, n); });
    ASSERT_TRUE(relay->Allocate("hostPlayer", 2, now, host.grant).Ok());
    std::string code;
    ASSERT_TRUE(relay->JoinCode("hostPlayer", host.grant.allocationId, code).Ok());
    std::string lower = code;
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    ASSERT_TRUE(relay->Join("pa", lower, now, a.grant).Ok());
    ASSERT_TRUE(relay->Join("pb", code, now, b.grant).Ok());
    host.ep = {0x7f000001, 1000};
    a.ep = {0x7f000001, 2000};
    b.ep = {0x7f000001, 3000};
    for (Peer* p : {&host, &a, &b}) Feed(*p, p->Make(Kind::Bind, {}));
    out.clear();
  }
  void Feed(const Peer& from, const std::vector<std::uint8_t>& d) { relay->Handle(from.ep, d, now, out); }
};

}  // namespace

TEST_F(Relay, HostAndClientsExchangeThroughTheRelay) {
  Feed(a, a.Make(Kind::Data, {'h', 'i'}));
  ASSERT_EQ(out.size(), 1u);
  Header h;
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(host.Read(out[0], h, plain));
  EXPECT_EQ(h.kind, Kind::Data);
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{1, 0, 'h', 'i'}));  // from connection 1
  out.clear();
  Feed(host, host.Make(Kind::Data, {2, 0, 'o', 'k'}));  // to connection 2
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(b.Read(out[0], h, plain));
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{'o', 'k'}));
  EXPECT_FALSE(a.Read(out[0], h, plain));
  EXPECT_EQ(relay->Stats().forwarded, 2u);
}

TEST_F(Relay, ForgedReplayedAndMisroutedDatagramsAreDropped) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> datagram;
    const Peer* from;
  };
  Peer impostor = a;
  impostor.grant.key = RandomKey();  // right ids, wrong key
  std::vector<std::uint8_t> good = a.Make(Kind::Data, {'x'});
  Feed(a, good);
  out.clear();
  std::vector<std::uint8_t> tampered = a.Make(Kind::Data, {'y'});
  tampered.back() ^= 1;
  Peer otherAlloc = a;
  otherAlloc.grant.allocationId ^= 0x5a5a;
  std::vector<Case> cases = {
      {"wrong key", impostor.Make(Kind::Data, {'x'}), &a},
      {"replayed", good, &a},
      {"tampered", tampered, &a},
      {"unknown allocation", otherAlloc.Make(Kind::Data, {'x'}), &a},
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), &a},
      {"client pretends to be the relay", a.Make(Kind::Event, {1, 2, 0}), &a},
  };
  for (auto& c : cases) {
    out.clear();
    Feed(*c.from, c.datagram);
    EXPECT_TRUE(out.empty()) << c.what;
  }
  EXPECT_GE(relay->Stats().forged, 4u);
  EXPECT_EQ(relay->Stats().replayed, 1u);
  // A host cannot send to its own seat or a seat nobody holds.
  out.clear();
  Feed(host, host.Make(Kind::Data, {0, 0, 'x'}));
  Feed(host, host.Make(Kind::Data, {9, 0, 'x'}));
  EXPECT_TRUE(out.empty());
}

TEST_F(Relay, AllocationEndsWhenTheHostGoesAway) {
  // A client that keeps talking does not keep the room alive.
  for (int i = 0; i < 12; ++i) {
    now += 1;
    Feed(a, a.Make(Kind::Bind, {}));
    relay->Tick(now, out);
  }
  EXPECT_EQ(relay->AllocationCount(), 0u);
  bool closedSeen = false;
  for (auto& o : out) {
    Header h;
    std::vector<std::uint8_t> plain;
    if (a.Read(o, h, plain) && h.kind == Kind::Closed) closedSeen = true;
  }
  EXPECT_TRUE(closedSeen);
  RelayGrant g;
  EXPECT_EQ(relay->Join("late", "AAAAAA", now, g).code, 404);
}

TEST_F(Relay, FullAllocationAndHostOnlyJoinCode) {
  RelayGrant g;
  std::string code;
  EXPECT_EQ(relay->JoinCode("pa", host.grant.allocationId, code).code, 403);
  ASSERT_TRUE(relay->JoinCode("hostPlayer", host.grant.allocationId, code).Ok());
  EXPECT_EQ(relay->Join("pc", code, now, g).code, 409);
  // A client leaving frees its seat and tells the host.
  Feed(a, a.Make(Kind::Close, {}));
  ASSERT_EQ(out.size(), 1u);
  Header h;
  std::vector<std::uint8_t> plain;
  ASSERT_TRUE(host.Read(out[0], h, plain));
  EXPECT_EQ(h.kind, Kind::Event);
  EXPECT_EQ(plain, (std::vector<std::uint8_t>{2, 1, 0}));
  EXPECT_TRUE(relay->Join("pc", code, now, g).Ok());
}

// What a shared directory relies on: an allocation made under an id reserved elsewhere, a
// join code claimed elsewhere and kept once given, and the ended allocations reported once.
TEST_F(Relay, AllocationsUnderAGivenIdAdoptedCodesAndEndedOnesReported) {
  relay->RecordEnded(true);
  RelayGrant g;
  const std::uint32_t id = relay->FreshId();
  ASSERT_TRUE(relay->Allocate("other", 2, now, g, "addr", id).Ok());
  EXPECT_EQ(g.allocationId, id);
  EXPECT_EQ(relay->Allocate("third", 2, now, g, "addr", id).code, 409);  // taken here already

  std::string code;
  EXPECT_EQ(relay->AdoptCode("intruder", id, "ZZZ222", code).code, 403);
  ASSERT_TRUE(relay->AdoptCode("other", id, "ZZZ222", code).Ok());
  EXPECT_EQ(code, "ZZZ222");
  ASSERT_TRUE(relay->AdoptCode("other", id, "YYY333", code).Ok());
  EXPECT_EQ(code, "ZZZ222");  // the first code stays
  EXPECT_TRUE(relay->HasCode("zzz222"));
  EXPECT_TRUE(relay->CodeOf("other", id, code).Ok());
  EXPECT_EQ(code, "ZZZ222");

  // The host goes silent: both allocations end, and each is reported once.
  now += 11;
  relay->Tick(now, out);
  auto ended = relay->TakeEnded();
  std::sort(ended.begin(), ended.end());
  std::vector<std::uint32_t> expected = {id, host.grant.allocationId};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ended, expected);
  EXPECT_TRUE(relay->TakeEnded().empty());
  EXPECT_FALSE(relay->HasCode("ZZZ222"));
}
