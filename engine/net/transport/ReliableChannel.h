#pragma once
// Reliable, ordered delivery of messages over a lossy datagram path (the in-memory network,
// the relay). Independent of how datagrams travel: the owner puts this channel's block into
// each outgoing datagram and hands it the block of each incoming one.
//
// Messages are cut into units of at most `fragmentSize` bytes, each with a 16-bit id. The
// receiver acks with the next id it expects plus a bitmap of the units it already holds
// beyond it, so every ack states the whole receive window and a lost ack costs nothing.
// Unacked units are resent after a timeout from the measured round trip (doubling on each
// resend). At most kWindow units are in flight; the rest wait their turn.
//
// Wire layout of the block: u8 unit count, then per unit: u16 id, u8 kind (0 whole message,
// 1 first fragment, 2 next fragment), [packed fragment count, first fragment only], packed
// length, bytes. The ack: u16 next expected id, u8 bitmap length (<= 32), bitmap (bit i set
// = unit next+1+i received).
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {

struct ReliableConfig {
  std::size_t maxMessageSize = 256 * 1024;
  std::size_t fragmentSize = 1136;  // payload bytes of one unit; must fit one datagram
  double initialRto = 0.25;         // resend timeout before any round trip is measured
  double minRto = 0.05;
  double maxRto = 1.0;
  std::size_t maxBacklogBytes = 16 * 1024 * 1024;  // queued + unacked, before Enqueue refuses
};

class ReliableChannel {
 public:
  static constexpr std::uint16_t kWindow = 256;
  static constexpr std::size_t kMaxBitmapBytes = kWindow / 8;
  static constexpr std::size_t kMaxAckSize = 2 + 1 + kMaxBitmapBytes;
  static constexpr std::size_t kMaxUnitsPerBlock = 255;
  // Unit header at most: id, kind, fragment count and length (both < 2^21).
  static constexpr std::size_t kMaxUnitHeader = 2 + 1 + 3 + 3;

  enum class Result {
    Ok,
    Rejected,  // malformed or impossible: the datagram is dropped, nothing applied
    Broken,    // the ordered stream itself is invalid: the peer must be disconnected
  };

  struct UnitView {
    std::uint16_t id = 0;
    std::uint8_t kind = 0;
    std::uint32_t fragments = 0;
    std::span<const std::uint8_t> bytes;
  };
  struct AckView {
    std::uint16_t next = 0;
    std::array<std::uint8_t, kMaxBitmapBytes> bitmap{};
    std::uint8_t bitmapBytes = 0;
  };

  explicit ReliableChannel(const ReliableConfig& config = {});

  const ReliableConfig& Config() const { return config_; }

  // ---- sending
  // Queues a message; false if it is over maxMessageSize or the backlog is full.
  bool Enqueue(std::span<const std::uint8_t> message);
  // Whether a unit is waiting to be sent (new, or due for a resend) at `now`.
  bool HasDue(double now) const;
  // Writes the unit block: as many due units as fit in `room` bytes (at least the count
  // byte is always written). Returns the number of units written.
  std::size_t WriteUnits(ByteWriter& writer, std::size_t room, double now);
  // Writes the ack of what was received so far.
  void WriteAck(ByteWriter& writer);
  // Whether the peer is owed an ack (units arrived since the last one written).
  bool AckOwed() const { return ackOwed_; }

  // ---- receiving: parse a whole datagram first, then apply, so a bad one changes nothing.
  static bool ParseAck(ByteReader& reader, AckView& out);
  bool ParseUnits(ByteReader& reader, std::vector<UnitView>& out) const;
  // Applies the peer's ack to our sent units (Rejected if it acks units never sent).
  Result ApplyAck(const AckView& ack, double now);
  // Whether every unit lies inside the receive window an honest sender can have open.
  bool UnitsInWindow(std::span<const UnitView> units) const;
  // Stores units and releases complete messages in order (Broken on a bad fragment chain).
  Result ApplyUnits(std::span<const UnitView> units);
  // Next delivered message, in send order.
  bool PopMessage(std::vector<std::uint8_t>& out);

  // ---- health and measurements
  // When the oldest unacked unit was first sent, if any unit is waiting for its ack.
  std::optional<double> OldestUnackedSince() const;
  double Rto() const { return rto_; }
  std::optional<double> SmoothedRtt() const { return srtt_; }
  std::size_t UnitsInFlight() const;
  std::size_t BacklogBytes() const { return backlogBytes_; }
  std::uint64_t Resends() const { return resends_; }
  bool Idle() const { return out_.empty(); }

 private:
  struct OutUnit {
    std::uint8_t kind = 0;
    std::uint32_t fragments = 0;
    std::vector<std::uint8_t> bytes;
    double lastSent = -1.0;
    double firstSent = -1.0;
    int sends = 0;
    bool acked = false;
  };
  struct InUnit {
    std::uint8_t kind = 0;
    std::uint32_t fragments = 0;
    std::vector<std::uint8_t> bytes;
  };

  bool Due(const OutUnit& unit, double now) const;
  static std::size_t EncodedSize(const OutUnit& unit);
  void MarkAcked(OutUnit& unit, double now, double& newestSample);
  void PopAcked();
  void SampleRtt(double sample);
  bool Assemble(InUnit&& unit);
  std::size_t MaxFragments() const;

  ReliableConfig config_;

  // Sending: out_[i] has id baseId_ + i; only the first kWindow may be on the wire.
  std::deque<OutUnit> out_;
  std::uint16_t baseId_ = 0;
  std::size_t backlogBytes_ = 0;
  double rto_;
  std::optional<double> srtt_;
  double rttVar_ = 0.0;
  std::uint64_t resends_ = 0;

  // Receiving: units ahead of nextExpected_ wait in a ring indexed by id % kWindow.
  std::uint16_t nextExpected_ = 0;
  std::array<std::optional<InUnit>, kWindow> ring_;
  bool ackOwed_ = false;
  bool assembling_ = false;
  std::uint32_t fragmentsLeft_ = 0;
  std::vector<std::uint8_t> assembly_;
  std::deque<std::vector<std::uint8_t>> delivered_;
};

}  // namespace eng
