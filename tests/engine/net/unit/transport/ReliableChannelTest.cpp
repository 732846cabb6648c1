/*
 * Exercises a reliable message channel without a network. Hand-built unit blocks go through
 * parsing and applying to test the receiving side, while queued messages, written units and
 * made-up acks test the sending side. The session tests then pass flushed datagrams between
 * PeerSession objects by hand, dropping or cutting them on the way. Time is a plain number handed
 * to the calls, so timeouts and round trips need no waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/net/transport/PeerSession.h"
#include "engine/net/transport/ReliableChannel.h"

namespace eng {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Result = ReliableChannel::Result;

// Writes a unit block by hand: {id, kind, fragments, length} per unit.
struct RawUnit {
  std::uint16_t id;
  std::uint8_t kind;
  std::uint32_t fragments;
  Bytes bytes;
};
Bytes Block(const std::vector<RawUnit>& units) {
  ByteWriter w;
  // The count is one byte, so a list of more than 255 units would wrap and no longer match the
  // units that follow.
  w.WriteU8(static_cast<std::uint8_t>(units.size()));
  for (const auto& u : units) {
    w.WriteU16(u.id);
    w.WriteU8(u.kind);
    // Only kind 1 carries a fragment count on the wire. For other kinds the number in the table is
    // dropped, which is why those rows say 0.
    if (u.kind == 1) w.WritePackedU32(u.fragments);
    w.WriteByteString(u.bytes);
  }
  return w.Take();
}

// Applies a block only once it has parsed and its input is used up exactly, so a cut or padded
// block never reaches ApplyUnits.
Result Deliver(ReliableChannel& channel, const Bytes& block) {
  ByteReader r(block);
  std::vector<ReliableChannel::UnitView> units;
  if (!channel.ParseUnits(r, units) || !r.Finish()) return Result::Rejected;
  return channel.ApplyUnits(units);
}

ReliableConfig Small() {
  ReliableConfig c;
  // With these limits a message has at most 16 / 4 = 4 fragments, so a count of 5 is already too
  // many and a 5-byte unit is too long.
  c.fragmentSize = 4;
  c.maxMessageSize = 16;
  return c;
}

TEST(ReliableChannel, BadUnitBlocksAreRejectedOrBreakTheStream) {
  struct Case {
    const char* name;
    std::vector<RawUnit> units;
    Result expected;
  };
  // The Broken rows hold units that parse well on their own but whose kinds do not follow each
  // other: a chain must open with kind 1 and finish before a kind 0 or another kind 1.
  const std::vector<Case> cases = {
      {"whole", {{0, 0, 0, {1, 2}}}, Result::Ok},
      {"fragments in order", {{0, 1, 2, {1, 2, 3, 4}}, {1, 2, 0, {5}}}, Result::Ok},
      {"unknown kind", {{0, 3, 0, {1}}}, Result::Rejected},
      {"unit over the fragment size", {{0, 0, 0, {1, 2, 3, 4, 5}}}, Result::Rejected},
      {"one fragment is not a chain", {{0, 1, 1, {1}}}, Result::Rejected},
      {"more fragments than the largest message", {{0, 1, 5, {1}}}, Result::Rejected},
      {"beyond the window", {{ReliableChannel::kWindow, 0, 0, {1}}}, Result::Rejected},
      {"next fragment without a first", {{0, 2, 0, {1}}}, Result::Broken},
      {"whole inside a chain", {{0, 1, 2, {1}}, {1, 0, 0, {2}}}, Result::Broken},
      {"first inside a chain", {{0, 1, 2, {1}}, {1, 1, 2, {2}}}, Result::Broken},
  };
  for (const auto& c : cases) {
    // A new channel per row, since ids start at 0 in each and an open chain would otherwise leak
    // into the next row.
    ReliableChannel channel(Small());
    EXPECT_EQ(Deliver(channel, Block(c.units)), c.expected) << c.name;
    if (c.expected == Result::Rejected) {
      Bytes out;
      EXPECT_FALSE(channel.PopMessage(out)) << c.name;
      EXPECT_FALSE(channel.AckOwed()) << c.name << ": a rejected block changes nothing";
    }
  }
  // The block may not be cut anywhere.
  const Bytes good = Block({{0, 1, 2, {1, 2, 3, 4}}, {1, 2, 0, {5}}});
  // The block is 15 bytes: the count, 9 for the first unit and 5 for the second. Cut 0 lacks even
  // the count, cut 14 only the last payload byte.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    ReliableChannel channel(Small());
    Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Deliver(channel, prefix), Result::Rejected) << cut;
  }
}

TEST(ReliableChannel, DuplicatesAndOutOfOrderUnitsDeliverOnceInOrder) {
  ReliableChannel channel(Small());
  // Units ahead of the gap are accepted and held, not refused.
  EXPECT_EQ(Deliver(channel, Block({{2, 0, 0, {3}}, {1, 0, 0, {2}}})), Result::Ok);
  Bytes out;
  EXPECT_FALSE(channel.PopMessage(out)) << "unit 0 is still missing";
  EXPECT_EQ(Deliver(channel, Block({{1, 0, 0, {2}}, {0, 0, 0, {1}}, {0, 0, 0, {1}}})), Result::Ok);
  std::vector<Bytes> got;
  while (channel.PopMessage(out)) got.push_back(out);
  EXPECT_EQ(got, (std::vector<Bytes>{{1}, {2}, {3}}));
  EXPECT_EQ(Deliver(channel, Block({{1, 0, 0, {2}}})), Result::Ok);
  EXPECT_FALSE(channel.PopMessage(out)) << "an old duplicate is dropped";
  EXPECT_TRUE(channel.AckOwed()) << "but acked again, our last ack may have been lost";
}

TEST(ReliableChannel, AcksMayOnlyNameUnitsThatWereSent) {
  ReliableChannel sender(Small());
  for (std::uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(sender.Enqueue(Bytes{i}));
  ByteWriter w;
  // Room for the count byte and three 5-byte units (id, kind, length, byte): units 0..2 go
  // out, 3 and 4 wait.
  ASSERT_EQ(sender.WriteUnits(w, 1 + 3 * 5, 0.0), 3u);
  EXPECT_EQ(sender.UnitsInFlight(), 3u);

  // An ack covers the units below next, and bit i of the bitmap names unit next + 1 + i. With next
  // 0, 0b010 therefore means unit 2 and 0b100 unit 3.
  auto ack = [](std::uint16_t next, std::uint8_t bits) {
    ReliableChannel::AckView a;
    a.next = next;
    a.bitmapBytes = bits ? 1 : 0;
    a.bitmap[0] = bits;
    return a;
  };
  EXPECT_EQ(sender.ApplyAck(ack(4, 0), 0.1), Result::Rejected) << "unit 3 was never sent";
  EXPECT_EQ(sender.ApplyAck(ack(0, 0b100), 0.1), Result::Rejected) << "bit for unit 3";
  EXPECT_EQ(sender.UnitsInFlight(), 3u) << "a rejected ack changes nothing";
  EXPECT_EQ(sender.ApplyAck(ack(0, 0b010), 0.1), Result::Ok) << "unit 2 selectively";
  EXPECT_EQ(sender.UnitsInFlight(), 2u);
  // next 2 covers units 0 and 1; unit 2 already left through the bitmap.
  EXPECT_EQ(sender.ApplyAck(ack(2, 0), 0.1), Result::Ok);
  EXPECT_EQ(sender.UnitsInFlight(), 0u);
  EXPECT_EQ(sender.ApplyAck(ack(1, 0), 0.2), Result::Ok) << "a stale ack is harmless";
  // The units went out at 0.0 and were acked at 0.1. The stale ack at 0.2 covers nothing new, so
  // it must not add a sample.
  ASSERT_TRUE(sender.SmoothedRtt());
  EXPECT_DOUBLE_EQ(*sender.SmoothedRtt(), 0.1);
}

TEST(ReliableChannel, EnqueueRefusesOversizedMessagesAndAFullBacklog) {
  ReliableConfig config = Small();
  config.maxBacklogBytes = 20;
  ReliableChannel channel(config);
  // 17 bytes exceed the message limit of 16. After one message of 16, 5 more would make 21 and are
  // refused, while 4 make exactly 20, so both limits are inclusive.
  EXPECT_FALSE(channel.Enqueue(Bytes(17)));
  EXPECT_TRUE(channel.Enqueue(Bytes(16)));
  EXPECT_FALSE(channel.Enqueue(Bytes(5)));
  EXPECT_TRUE(channel.Enqueue(Bytes(4)));
  EXPECT_EQ(channel.BacklogBytes(), 20u);
}

// A peer that keeps sending (keep-alives) but never acks our reliable data is dropped
// after the timeout, even though it is not silent.
TEST(PeerSession, UnackedReliableDataTimesOutAPeerThatIsNotSilent) {
  SessionConfig config;
  config.timeout = 3.0;
  PeerSession a(77, config, 0.0);
  PeerSession b(77, config, 0.0);
  ASSERT_EQ(a.Send(Channel::ReliableOrdered, Bytes{1, 2, 3}), PeerSession::SendResult::Queued);
  std::vector<std::vector<std::uint8_t>> datagrams;
  bool timedOut = false;
  double t = 0;
  // The 10 s bound ends the loop if no timeout comes; timedOut is then still false and the check
  // below fails.
  for (; t < 10 && !timedOut; t += 1.0 / 30) {
    datagrams.clear();
    a.Flush(t, datagrams);  // lost: b never hears from a
    // Without this clear, a would be handed its own datagrams along with those of b.
    datagrams.clear();
    b.Flush(t, datagrams);
    for (const auto& d : datagrams) ASSERT_EQ(a.OnDatagram(d, t), PeerSession::Input::Accepted);
    timedOut = a.TimedOut(t);
  }
  EXPECT_TRUE(timedOut);
  EXPECT_GT(t, config.timeout);
  // b has heard nothing since 0.0, but 2.9 s is still within the timeout.
  EXPECT_FALSE(b.TimedOut(config.timeout - 0.1));
}

TEST(PeerSession, WrongTokenAndTruncatedDatagramsChangeNothing) {
  // The first argument is the token, so a and b match while the stranger does not.
  PeerSession a(5, {}, 0.0);
  PeerSession b(5, {}, 0.0);
  PeerSession stranger(6, {}, 0.0);
  ASSERT_EQ(a.Send(Channel::ReliableOrdered, Bytes(3000, 7)), PeerSession::SendResult::Queued);
  ASSERT_EQ(a.Send(Channel::UnreliableSequenced, Bytes{9}), PeerSession::SendResult::Queued);
  std::vector<std::vector<std::uint8_t>> datagrams;
  a.Flush(0.0, datagrams);
  ASSERT_EQ(datagrams.size(), 3u) << "3000 bytes take three datagrams";
  for (const auto& d : datagrams) {
    EXPECT_EQ(stranger.OnDatagram(d, 0.1), PeerSession::Input::Dropped);
    for (std::size_t cut = 0; cut < d.size(); ++cut) {
      std::vector<std::uint8_t> prefix(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(cut));
      // A cut inside the trailing batch of unreliable messages is also caught: the batch
      // must split exactly.
      EXPECT_EQ(b.OnDatagram(prefix, 0.1), PeerSession::Input::Dropped) << cut;
    }
  }
  Channel channel;
  std::vector<std::uint8_t> payload;
  EXPECT_FALSE(b.PopMessage(channel, payload));
  // This is the same b that was fed the cut prefixes, so accepting the full datagrams shows that
  // the prefixes left no trace.
  for (const auto& d : datagrams) EXPECT_EQ(b.OnDatagram(d, 0.1), PeerSession::Input::Accepted);
  std::vector<Channel> got;
  while (b.PopMessage(channel, payload)) got.push_back(channel);
  // The 3000 bytes come back as one message, the unreliable byte as the other.
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace eng
