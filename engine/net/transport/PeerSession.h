#pragma once
// One connection over a lossy datagram path, seen from one end: both channels of the
// Transport interface, packed into as few datagrams as possible each flush.
//
// Data datagram: u8 kind (Data), u32 session token, u16 datagram sequence, the reliable
// channel's ack and unit block, then u8 count and the unreliable messages (packed length +
// bytes each), and nothing after. Unreliable messages are kept only from a datagram newer
// than every one received before, which makes that channel sequenced.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "engine/net/Transport.h"
#include "engine/net/transport/ReliableChannel.h"

namespace eng {

struct SessionConfig {
  std::size_t maxDatagram = 1200;  // whole datagram, headers included
  std::size_t maxMessageSize = 256 * 1024;
  double keepAlive = 0.5;  // an empty datagram goes out after this long without any
  double timeout = 10.0;   // silence, or reliable data unacked, this long ends the session
};

class PeerSession {
 public:
  // Bytes of a datagram kept for headers: kind, token, sequence, the largest ack, the two
  // counts and one unit header. What is left is the payload of one message.
  static constexpr std::size_t kOverhead = 64;
  static constexpr std::size_t kMinDatagram = kOverhead + 64;
  static constexpr std::size_t kMaxUnreliablePerDatagram = 255;

  PeerSession(std::uint32_t token, const SessionConfig& config, double now);

  std::uint32_t Token() const { return token_; }
  std::size_t DatagramPayload() const { return config_.maxDatagram - kOverhead; }
  std::size_t MaxMessageSize(Channel channel) const;

  enum class SendResult { Queued, TooBig, BacklogFull };
  SendResult Send(Channel channel, std::span<const std::uint8_t> message);

  // Appends the datagrams to put on the wire now: queued messages, resends, an ack owed,
  // or a keep-alive.
  void Flush(double now, std::vector<std::vector<std::uint8_t>>& datagrams);

  enum class Input {
    Accepted,
    Dropped,  // malformed or not ours: nothing applied
    Broken,   // the reliable stream is corrupt: end the session
  };
  Input OnDatagram(std::span<const std::uint8_t> datagram, double now);

  // Messages received, in the order they became available.
  bool PopMessage(Channel& channel, std::vector<std::uint8_t>& payload);

  bool TimedOut(double now) const;
  // Seconds since anything was heard from the peer.
  double Silence(double now) const { return now - lastReceived_; }
  const ReliableChannel& Reliable() const { return reliable_; }

 private:
  static ReliableConfig MakeReliableConfig(const SessionConfig& config);

  SessionConfig config_;
  std::uint32_t token_;
  ReliableChannel reliable_;
  std::deque<std::vector<std::uint8_t>> unreliableOut_;
  std::deque<std::pair<Channel, std::vector<std::uint8_t>>> incoming_;
  std::uint16_t nextSequence_ = 0;
  std::uint16_t newestReceived_ = 0;
  bool receivedAny_ = false;
  double lastSent_;
  double lastReceived_;
};

}  // namespace eng
