#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/services/RelayLink.h"
#include "engine/services/RelayProtocol.h"

using namespace eng::relay;

TEST(RelayProtocol, SealOpenRoundTripAndEveryKindOfDamageIsRefused) {
  ASSERT_TRUE(InitCrypto());
  const Key key = RandomKey();
  Header h;
  h.kind = Kind::Data;
  h.allocation = 0xA1B2C3D4;
  h.connection = 3;
  h.sequence = 77;
  const std::vector<std::uint8_t> msg = {1, 2, 3, 4, 5};
  std::vector<std::uint8_t> d, plain;
  ASSERT_TRUE(Seal(h, Direction::ToRelay, key, msg, d));
  Header got;
  ASSERT_TRUE(Open(d, Direction::ToRelay, key, got, plain));
  EXPECT_EQ(plain, msg);
  EXPECT_EQ(got.allocation, h.allocation);
  EXPECT_EQ(got.connection, 3);
  EXPECT_EQ(got.sequence, 77u);
  // The other direction's nonce never opens it, nor another key.
  EXPECT_FALSE(Open(d, Direction::FromRelay, key, got, plain));
  EXPECT_FALSE(Open(d, Direction::ToRelay, RandomKey(), got, plain));
  // Flipping any single byte (header included) is caught; so is every truncation.
  for (std::size_t i = 0; i < d.size(); ++i) {
    auto bad = d;
    bad[i] ^= 0x40;
    EXPECT_FALSE(Open(bad, Direction::ToRelay, key, got, plain)) << i;
  }
  for (std::size_t n = 0; n < d.size(); ++n)
    EXPECT_FALSE(Open(std::span(d.data(), n), Direction::ToRelay, key, got, plain)) << n;
  std::vector<std::uint8_t> huge(kMaxDatagram);
  EXPECT_FALSE(Seal(h, Direction::ToRelay, key, huge, d));
}

TEST(RelayProtocol, ReplayWindowAcceptsEachSequenceOnceWithinTheWindow) {
  ReplayWindow w;
  struct Step {
    std::uint64_t seq;
    bool accepted;
  };
  constexpr std::uint64_t N = ReplayWindow::kSize, far = 5000;
  const Step steps[] = {{10, true},          {10, false},         {9, true},           {12, true},
                        {11, true},          {11, false},         {far, true},         {far - N + 1, true},
                        {far - N, false},    {far - 1, true},     {far - 1, false},    {12, false},
                        {far + 1, true},     {far + N, true},     {far + 1, false},    {far + N - 1, true},
                        {far + 3 * N, true}, {far + 2 * N, false}, {far + 2 * N + 1, true}};
  for (auto s : steps) EXPECT_EQ(w.Accept(s.seq), s.accepted) << s.seq;
}

// A burst of datagrams (a big message cut into units) that a path delivered in any order:
// every one gets in once, and none twice.
TEST(RelayProtocol, ReplayWindowTakesAShuffledBurstOnce) {
  ReplayWindow w;
  ASSERT_TRUE(w.Accept(1));
  std::vector<std::uint64_t> burst;
  for (std::uint64_t s = 2; s < 2 + ReplayWindow::kSize / 2; ++s) burst.push_back(s);
  std::mt19937 rng(7);
  std::shuffle(burst.begin(), burst.end(), rng);
  for (auto s : burst) EXPECT_TRUE(w.Accept(s)) << s;
  std::shuffle(burst.begin(), burst.end(), rng);
  for (auto s : burst) EXPECT_FALSE(w.Accept(s)) << s;
}

// What the relay link hands its transport from one opened datagram: the sender and the bytes
// of a Data datagram (a host's carry the sender first), the end of the allocation for a
// client, and nothing for the rest. A Data datagram bigger than the link promises (an honest
// relay never sends one) is malformed, not passed on.
TEST(RelayLinkUnpack, DataClosedAndWhatIsTooBigOrTooShort) {
  using eng::services::RelayLink;
  Header h;
  h.kind = Kind::Data;
  eng::LinkAddress from = 99;
  std::vector<std::uint8_t> datagram;
  bool closed = false, malformed = false;
  std::vector<std::uint8_t> plain = {3, 0, 'o', 'i'};
  ASSERT_TRUE(RelayLink::Unpack(true, h, plain, from, datagram, closed, malformed));
  EXPECT_EQ(from, 3u);
  EXPECT_EQ(datagram, (std::vector<std::uint8_t>{'o', 'i'}));
  plain = {'o', 'i'};
  ASSERT_TRUE(RelayLink::Unpack(false, h, plain, from, datagram, closed, malformed));
  EXPECT_EQ(from, kHostConnection);
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "client");
    plain.assign(kMaxPayload + (host ? 2 : 0) + 1, 7);
    EXPECT_FALSE(RelayLink::Unpack(host, h, plain, from, datagram, closed, malformed));
    EXPECT_TRUE(malformed);
    plain.assign(kMaxPayload + (host ? 2 : 0), 7);
    EXPECT_TRUE(RelayLink::Unpack(host, h, plain, from, datagram, closed, malformed));
    EXPECT_EQ(datagram.size(), kMaxPayload);
  }
  plain = {1};
  EXPECT_FALSE(RelayLink::Unpack(true, h, plain, from, datagram, closed, malformed));
  EXPECT_TRUE(malformed);
  h.kind = Kind::Closed;
  plain.clear();
  EXPECT_FALSE(RelayLink::Unpack(true, h, plain, from, datagram, closed, malformed));
  EXPECT_FALSE(closed) << "a host ends its own allocation";
  EXPECT_FALSE(RelayLink::Unpack(false, h, plain, from, datagram, closed, malformed));
  EXPECT_TRUE(closed);
}
