/*
 * Runs one end of a connection by sharing each datagram between the reliable channel and the
 * unreliable messages. Send only queues; Flush builds the datagrams and leaves sending them to its
 * caller. OnDatagram parses the whole datagram before applying any of it, then puts finished
 * messages on one incoming queue that PopMessage drains. Time comes in as an argument, so Flush
 * and TimedOut must be called regularly for resends, keep-alives and timeouts to happen.
 */
#include "engine/net/transport/PeerSession.h"

#include <algorithm>

#include "engine/net/transport/Packets.h"
#include "engine/net/transport/Sequence.h"
#include "engine/net/wire/Batch.h"
#include "engine/net/wire/ByteReader.h"

namespace eng {

ReliableConfig PeerSession::MakeReliableConfig(const SessionConfig& config) {
  ReliableConfig reliable;
  reliable.maxMessageSize = config.maxMessageSize;
  // The default 1200-byte datagram gives 1136-byte fragments. The config must be clamped already,
  // because a maxDatagram below kOverhead would wrap this unsigned subtraction.
  reliable.fragmentSize = config.maxDatagram - kOverhead;
  return reliable;
}

namespace {
SessionConfig Clamped(SessionConfig config) {
  config.maxDatagram = std::max(config.maxDatagram, PeerSession::kMinDatagram);
  return config;
}
}  // namespace

// config_ is declared before reliable_, so the clamped copy is ready when MakeReliableConfig reads
// it. Both times start at now, so the keep-alive and silence periods run from creation.
PeerSession::PeerSession(std::uint32_t token, const SessionConfig& config, double now)
    : config_(Clamped(config)),
      token_(token),
      reliable_(MakeReliableConfig(config_)),
      lastSent_(now),
      lastReceived_(now) {}

std::size_t PeerSession::MaxMessageSize(Channel channel) const {
  // Unreliable messages are never split, so each has to fit one datagram.
  return channel == Channel::ReliableOrdered ? config_.maxMessageSize : DatagramPayload();
}

PeerSession::SendResult PeerSession::Send(Channel channel, std::span<const std::uint8_t> message) {
  if (message.size() > MaxMessageSize(channel)) return SendResult::TooBig;
  if (channel == Channel::UnreliableSequenced) {
    unreliableOut_.emplace_back(message.begin(), message.end());
    return SendResult::Queued;
  }
  return reliable_.Enqueue(message) ? SendResult::Queued : SendResult::BacklogFull;
}

void PeerSession::Flush(double now, std::vector<std::vector<std::uint8_t>>& datagrams) {
  bool need = reliable_.HasDue(now) || !unreliableOut_.empty() || reliable_.AckOwed() ||
              now - lastSent_ >= config_.keepAlive;
  while (need) {
    ByteWriter w(config_.maxDatagram);
    w.WriteU8(static_cast<std::uint8_t>(PacketKind::Data));
    w.WriteU32(token_);
    w.WriteU16(nextSequence_++);
    // Every datagram carries the ack, so the first one settles what is owed and the loop condition
    // below need not ask again.
    reliable_.WriteAck(w);
    // One byte stays free for the unreliable count.
    std::size_t written = reliable_.WriteUnits(w, config_.maxDatagram - w.Size() - 1, now);
    const std::size_t countAt = w.Size();
    w.WriteU8(0);
    std::size_t unreliable = 0;
    // Stops at the first message that does not fit instead of skipping it, which keeps the
    // messages in order. The limit of 255 keeps the count within its one byte.
    while (!unreliableOut_.empty() && unreliable < kMaxUnreliablePerDatagram &&
           w.Size() + BatchedSize(unreliableOut_.front().size()) <= config_.maxDatagram) {
      w.WriteByteString(unreliableOut_.front());
      unreliableOut_.pop_front();
      ++unreliable;
    }
    w.PatchU8(countAt, static_cast<std::uint8_t>(unreliable));
    written += unreliable;
    datagrams.push_back(w.Take());
    lastSent_ = now;
    // Every unit and message fits an empty datagram, so each round makes progress; the
    // check is a guard against a future change breaking that.
    need = written > 0 && (reliable_.HasDue(now) || !unreliableOut_.empty());
  }
}

PeerSession::Input PeerSession::OnDatagram(std::span<const std::uint8_t> datagram, double now) {
  ByteReader r(datagram);
  if (r.ReadU8() != static_cast<std::uint8_t>(PacketKind::Data)) return Input::Dropped;
  if (r.ReadU32() != token_ || !r.Ok()) return Input::Dropped;
  const std::uint16_t sequence = r.ReadU16();
  ReliableChannel::AckView ack;
  if (!ReliableChannel::ParseAck(r, ack)) return Input::Dropped;
  std::vector<ReliableChannel::UnitView> units;
  if (!reliable_.ParseUnits(r, units)) return Input::Dropped;
  const std::uint8_t unreliableCount = r.ReadU8();
  std::vector<std::span<const std::uint8_t>> unreliable;
  for (std::uint8_t i = 0; i < unreliableCount && r.Ok(); ++i) {
    unreliable.push_back(r.ReadByteString(DatagramPayload()));
  }
  if (!r.Finish()) return Input::Dropped;

  // The unit window is checked before the ack is applied, so a rejected datagram changes
  // nothing at all.
  if (!reliable_.UnitsInWindow(units)) return Input::Dropped;
  if (reliable_.ApplyAck(ack, now) != ReliableChannel::Result::Ok) return Input::Dropped;
  // Broken, not Dropped: the ack is already applied and units may have been consumed, so the
  // datagram can no longer be ignored as a whole.
  if (reliable_.ApplyUnits(units) != ReliableChannel::Result::Ok) return Input::Broken;
  // Only an accepted datagram resets the silence clock, so malformed input cannot hold off the
  // timeout.
  lastReceived_ = now;

  std::vector<std::uint8_t> message;
  while (reliable_.PopMessage(message)) {
    incoming_.emplace_back(Channel::ReliableOrdered, std::move(message));
  }
  // After datagram 10, a late datagram 9 still delivers its reliable units but loses its
  // unreliable messages. receivedAny_ lets the first datagram through whatever its number, since
  // newestReceived_ means nothing until then.
  if (!receivedAny_ || SequenceNewer(sequence, newestReceived_)) {
    receivedAny_ = true;
    newestReceived_ = sequence;
    for (auto part : unreliable) {
      incoming_.emplace_back(Channel::UnreliableSequenced,
                             std::vector<std::uint8_t>(part.begin(), part.end()));
    }
  }
  return Input::Accepted;
}

bool PeerSession::PopMessage(Channel& channel, std::vector<std::uint8_t>& payload) {
  if (incoming_.empty()) return false;
  channel = incoming_.front().first;
  payload = std::move(incoming_.front().second);
  incoming_.pop_front();
  return true;
}

bool PeerSession::TimedOut(double now) const {
  if (now - lastReceived_ > config_.timeout) return true;
  auto oldest = reliable_.OldestUnackedSince();
  // Catches a peer that keeps talking but never acks. With a timeout of 10, a unit first sent at 5
  // and still unacked ends the session after 15.
  return oldest && now - *oldest > config_.timeout;
}

}  // namespace eng
