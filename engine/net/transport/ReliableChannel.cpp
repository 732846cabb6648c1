/*
 * Delivers messages whole and in order over datagrams that may be lost, repeated or reordered.
 * Enqueue cuts a message into units in out_, WriteUnits sends those that are due, and ApplyAck
 * releases them once the peer confirms them. In the other direction ApplyUnits parks units in a
 * ring by id and feeds each unbroken run to Assemble, whose finished messages wait for PopMessage.
 * Parsing changes no channel state, so a caller can check a whole datagram before applying any of
 * it.
 */
#include "engine/net/transport/ReliableChannel.h"

#include <algorithm>
#include <cmath>

#include "engine/net/transport/Sequence.h"

namespace eng {

namespace {
// Unit kinds as they go on the wire: a complete message, a first fragment, which also carries the
// fragment count, and a later fragment. ParseUnits fails on anything above kNext, so kNext must
// stay the highest.
constexpr std::uint8_t kWhole = 0;
constexpr std::uint8_t kFirst = 1;
constexpr std::uint8_t kNext = 2;
}  // namespace

ReliableChannel::ReliableChannel(const ReliableConfig& config)
    : config_(config), rto_(config.initialRto) {
  // Prevents a division by zero in MaxFragments and Enqueue.
  if (config_.fragmentSize == 0) config_.fragmentSize = 1;
}

std::size_t ReliableChannel::MaxFragments() const {
  return (config_.maxMessageSize + config_.fragmentSize - 1) / config_.fragmentSize;
}

// ---------------------------------------------------------------- sending

bool ReliableChannel::Enqueue(std::span<const std::uint8_t> message) {
  if (message.size() > config_.maxMessageSize) return false;
  // Checked for the whole message before any unit is queued, so a refusal never leaves part of a
  // message in the stream.
  if (backlogBytes_ + message.size() > config_.maxBacklogBytes) return false;
  backlogBytes_ += message.size();
  // An empty message takes this path too and travels as one unit without bytes.
  if (message.size() <= config_.fragmentSize) {
    OutUnit unit;
    unit.kind = kWhole;
    unit.bytes.assign(message.begin(), message.end());
    out_.push_back(std::move(unit));
    return true;
  }
  const std::size_t count = (message.size() + config_.fragmentSize - 1) / config_.fragmentSize;
  for (std::size_t i = 0; i < count; ++i) {
    OutUnit unit;
    unit.kind = i == 0 ? kFirst : kNext;
    // With 1000-byte fragments a 2500-byte message becomes units of 1000, 1000 and 500 bytes,
    // whose fragments fields are 3, 0 and 0.
    unit.fragments = i == 0 ? static_cast<std::uint32_t>(count) : 0;
    auto begin = message.begin() + static_cast<std::ptrdiff_t>(i * config_.fragmentSize);
    auto end = message.begin() +
               static_cast<std::ptrdiff_t>(std::min(message.size(), (i + 1) * config_.fragmentSize));
    unit.bytes.assign(begin, end);
    out_.push_back(std::move(unit));
  }
  return true;
}

bool ReliableChannel::Due(const OutUnit& unit, double now) const {
  if (unit.acked) return false;
  if (unit.sends == 0) return true;
  // Back off on repeated loss so a dead link is not flooded.
  double timeout = rto_ * std::ldexp(1.0, std::min(unit.sends - 1, 5));
  // With rto_ at 0.1 the waits after successive sends are 0.1, 0.2, 0.4 and so on up to 3.2, each
  // capped at maxRto.
  return now - unit.lastSent >= std::min(timeout, config_.maxRto);
}

bool ReliableChannel::HasDue(double now) const {
  // Units past the window have to wait, because the receiver rejects ids kWindow or more beyond
  // the one it expects next.
  const std::size_t limit = std::min<std::size_t>(out_.size(), kWindow);
  for (std::size_t i = 0; i < limit; ++i) {
    if (Due(out_[i], now)) return true;
  }
  return false;
}

std::size_t ReliableChannel::EncodedSize(const OutUnit& unit) {
  // Two bytes of id, one of kind, then the packed length and the bytes. This must match what
  // WriteUnits writes, or a block could exceed its room.
  std::size_t size = 2 + 1 + PackedSize(unit.bytes.size()) + unit.bytes.size();
  if (unit.kind == kFirst) size += PackedSize(unit.fragments);
  return size;
}

std::size_t ReliableChannel::WriteUnits(ByteWriter& writer, std::size_t room, double now) {
  const std::size_t countAt = writer.Size();
  writer.WriteU8(0);
  std::size_t used = 1;
  std::size_t count = 0;
  const std::size_t limit = std::min<std::size_t>(out_.size(), kWindow);
  for (std::size_t i = 0; i < limit && count < kMaxUnitsPerBlock; ++i) {
    OutUnit& unit = out_[i];
    if (!Due(unit, now)) continue;
    const std::size_t size = EncodedSize(unit);
    if (used + size > room) continue;  // a smaller unit further on may still fit
    // Ids are not stored: the unit at index i has id baseId_ + i, cut to 16 bits. With baseId_ at
    // 65535, index 1 gets id 0.
    writer.WriteU16(static_cast<std::uint16_t>(baseId_ + i));
    writer.WriteU8(unit.kind);
    if (unit.kind == kFirst) writer.WritePackedU32(unit.fragments);
    writer.WriteByteString(unit.bytes);
    used += size;
    ++count;
    if (unit.sends > 0) ++resends_;
    // firstSent survives resends and feeds OldestUnackedSince, while lastSent restarts the resend
    // timer each time.
    if (unit.firstSent < 0) unit.firstSent = now;
    unit.lastSent = now;
    ++unit.sends;
  }
  writer.PatchU8(countAt, static_cast<std::uint8_t>(count));
  return count;
}

void ReliableChannel::WriteAck(ByteWriter& writer) {
  // Confirms everything before nextExpected_. That unit itself is still missing, so the bitmap
  // starts one past it.
  writer.WriteU16(nextExpected_);
  std::size_t highest = 0;  // highest offset i (1..kWindow-1) of a held unit next+i
  for (std::size_t i = kWindow - 1; i >= 1; --i) {
    if (ring_[static_cast<std::uint16_t>(nextExpected_ + i) % kWindow]) {
      highest = i;
      break;
    }
  }
  // If 10 is expected next and 12 and 19 are held, highest is 9 and two bytes follow: the first
  // has bit 1 set for 12, the second bit 0 for 19.
  const std::size_t bytes = highest == 0 ? 0 : (highest - 1) / 8 + 1;
  writer.WriteU8(static_cast<std::uint8_t>(bytes));
  for (std::size_t b = 0; b < bytes; ++b) {
    std::uint8_t bits = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      std::size_t offset = b * 8 + k + 1;
      if (offset < kWindow && ring_[static_cast<std::uint16_t>(nextExpected_ + offset) % kWindow]) {
        bits = static_cast<std::uint8_t>(bits | (1u << k));
      }
    }
    writer.WriteU8(bits);
  }
  // If this ack is lost, the peer resends and the duplicate sets the flag again in ApplyUnits.
  ackOwed_ = false;
}

// ---------------------------------------------------------------- receiving

bool ReliableChannel::ParseAck(ByteReader& reader, AckView& out) {
  out.next = reader.ReadU16();
  out.bitmapBytes = reader.ReadU8();
  // An oversized length has to fail here, so that the read below takes zero bytes instead of
  // running past the bitmap.
  if (out.bitmapBytes > kMaxBitmapBytes) reader.Fail();
  reader.ReadBytes(std::span<std::uint8_t>(out.bitmap.data(), reader.Ok() ? out.bitmapBytes : 0));
  return reader.Ok();
}

bool ReliableChannel::ParseUnits(ByteReader& reader, std::vector<UnitView>& out) const {
  out.clear();
  const std::uint8_t count = reader.ReadU8();
  for (std::uint8_t i = 0; i < count && reader.Ok(); ++i) {
    UnitView unit;
    unit.id = reader.ReadU16();
    unit.kind = reader.ReadU8();
    if (unit.kind > kNext) reader.Fail();
    if (unit.kind == kFirst) {
      unit.fragments = reader.ReadPackedU32();
      // The lower bound leaves Assemble at least one fragment to wait for, as it lowers its count
      // before testing for zero. The upper bound is what the largest message needs.
      if (unit.fragments < 2 || unit.fragments > MaxFragments()) reader.Fail();
    }
    unit.bytes = reader.ReadByteString(config_.fragmentSize);
    if (reader.Ok()) out.push_back(unit);
  }
  if (!reader.Ok()) out.clear();
  return reader.Ok();
}

ReliableChannel::Result ReliableChannel::ApplyAck(const AckView& ack, double now) {
  // Validate everything first: an ack may only name units we have sent.
  auto sentAt = [&](std::uint16_t id, bool& invalid) -> OutUnit* {
    std::int32_t d = SequenceDiff(id, baseId_);
    if (d < 0) return nullptr;  // acked and released already
    if (static_cast<std::size_t>(d) >= out_.size() || out_[d].sends == 0) {
      invalid = true;
      return nullptr;
    }
    return &out_[d];
  };
  bool invalid = false;
  // A late ack from before baseId_ counts as zero: with baseId_ 20 and next 17 the range is empty,
  // though its bitmap may still confirm newer units.
  const std::int32_t cumulative = std::max(0, SequenceDiff(ack.next, baseId_));
  // Units go out of order when a big one does not fit a datagram, so every unit of the
  // cumulative range must be checked, not just its last.
  if (static_cast<std::size_t>(cumulative) > out_.size()) return Result::Rejected;
  for (std::int32_t i = 0; i < cumulative; ++i) {
    if (out_[i].sends == 0) return Result::Rejected;
  }
  for (std::size_t b = 0; b < ack.bitmapBytes * 8u && !invalid; ++b) {
    if (ack.bitmap[b / 8] & (1u << (b % 8))) {
      sentAt(static_cast<std::uint16_t>(ack.next + 1 + b), invalid);
    }
  }
  if (invalid) return Result::Rejected;

  double newestSample = -1.0;
  // Everything named was validated above, so nothing from here on can fail and leave an ack half
  // applied.
  for (std::int32_t i = 0; i < cumulative; ++i) MarkAcked(out_[i], now, newestSample);
  for (std::size_t b = 0; b < ack.bitmapBytes * 8u; ++b) {
    if (ack.bitmap[b / 8] & (1u << (b % 8))) {
      bool unused = false;
      if (OutUnit* unit = sentAt(static_cast<std::uint16_t>(ack.next + 1 + b), unused)) {
        MarkAcked(*unit, now, newestSample);
      }
    }
  }
  if (newestSample >= 0) SampleRtt(newestSample);
  // Must come after all the marking, because popping shifts baseId_ and the indexes sentAt works
  // with.
  PopAcked();
  return Result::Ok;
}

void ReliableChannel::MarkAcked(OutUnit& unit, double now, double& newestSample) {
  if (unit.acked) return;
  unit.acked = true;
  // Only units sent once give a clean round trip (a resent one is ambiguous).
  if (unit.sends == 1) {
    double sample = now - unit.lastSent;
    // The smallest sample belongs to the unit sent last. For units sent at 1.0 and 1.3 and acked
    // at 1.5, 0.2 is kept rather than 0.5.
    if (newestSample < 0 || sample < newestSample) newestSample = sample;
  }
}

void ReliableChannel::PopAcked() {
  // Stops at the first unacked unit, so acked ones behind a gap stay queued and baseId_ remains
  // the id of the front unit.
  while (!out_.empty() && out_.front().acked) {
    backlogBytes_ -= out_.front().bytes.size();
    out_.pop_front();
    ++baseId_;
  }
}

void ReliableChannel::SampleRtt(double sample) {
  sample = std::max(0.0, sample);
  if (!srtt_) {
    srtt_ = sample;
    rttVar_ = sample / 2;
  } else {
    // Uses the old srtt_, so it must precede the next line. A first sample of 0.2 gives srtt_ 0.2
    // and rttVar_ 0.1, hence 0.6 before clamping; a second of 0.4 gives 0.225 and 0.125, hence
    // 0.725.
    rttVar_ = 0.75 * rttVar_ + 0.25 * std::abs(*srtt_ - sample);
    srtt_ = 0.875 * *srtt_ + 0.125 * sample;
  }
  rto_ = std::clamp(*srtt_ + 4 * rttVar_, config_.minRto, config_.maxRto);
}

bool ReliableChannel::UnitsInWindow(std::span<const UnitView> units) const {
  for (const UnitView& unit : units) {
    // Ids behind nextExpected_ pass, since they are duplicates that still need an ack.
    if (SequenceDiff(unit.id, nextExpected_) >= static_cast<std::int32_t>(kWindow)) return false;
  }
  return true;
}

ReliableChannel::Result ReliableChannel::ApplyUnits(std::span<const UnitView> units) {
  if (!UnitsInWindow(units)) return Result::Rejected;
  for (const UnitView& unit : units) {
    ackOwed_ = true;  // duplicates too: our earlier ack may have been lost
    if (SequenceDiff(unit.id, nextExpected_) < 0) continue;
    // Ids within one window get separate slots, also across the wrap at 65536 as long as kWindow
    // divides that number.
    auto& slot = ring_[unit.id % kWindow];
    if (slot) continue;
    slot = InUnit{unit.kind, unit.fragments, {unit.bytes.begin(), unit.bytes.end()}};
  }
  // Releases the unbroken run: with 6 and 7 held, the arrival of 5 passes on all three.
  for (;;) {
    auto& slot = ring_[nextExpected_ % kWindow];
    if (!slot) break;
    InUnit unit = std::move(*slot);
    // The slot must be empty before the window moves on, because the id kWindow later uses it
    // again.
    slot.reset();
    ++nextExpected_;
    if (!Assemble(std::move(unit))) return Result::Broken;
  }
  return Result::Ok;
}

// Units come here strictly in id order, so fragments need no position of their own. A kind that
// does not fit the current state cannot be repaired by a resend, and ApplyUnits reports it as
// Broken.
bool ReliableChannel::Assemble(InUnit&& unit) {
  switch (unit.kind) {
    case kWhole:
      if (assembling_) return false;
      delivered_.push_back(std::move(unit.bytes));
      return true;
    case kFirst:
      if (assembling_) return false;
      assembling_ = true;
      fragmentsLeft_ = unit.fragments - 1;
      assembly_ = std::move(unit.bytes);
      return true;
    case kNext:
      if (!assembling_) return false;
      // The fragment count alone does not enforce the limit: three 1000-byte fragments are allowed
      // for a 2500-byte maximum but could hold 3000.
      if (assembly_.size() + unit.bytes.size() > config_.maxMessageSize) return false;
      assembly_.insert(assembly_.end(), unit.bytes.begin(), unit.bytes.end());
      if (--fragmentsLeft_ == 0) {
        assembling_ = false;
        delivered_.push_back(std::exchange(assembly_, {}));
      }
      return true;
    default:
      return false;
  }
}

bool ReliableChannel::PopMessage(std::vector<std::uint8_t>& out) {
  if (delivered_.empty()) return false;
  out = std::move(delivered_.front());
  delivered_.pop_front();
  return true;
}

// ---------------------------------------------------------------- health

std::optional<double> ReliableChannel::OldestUnackedSince() const {
  std::optional<double> oldest;
  const std::size_t limit = std::min<std::size_t>(out_.size(), kWindow);
  for (std::size_t i = 0; i < limit; ++i) {
    const OutUnit& unit = out_[i];
    if (unit.acked || unit.sends == 0) continue;
    // Units can first go out in a different order from their ids, so the front one is not
    // necessarily the oldest.
    if (!oldest || unit.firstSent < *oldest) oldest = unit.firstSent;
  }
  return oldest;
}

std::size_t ReliableChannel::UnitsInFlight() const {
  std::size_t n = 0;
  const std::size_t limit = std::min<std::size_t>(out_.size(), kWindow);
  for (std::size_t i = 0; i < limit; ++i) {
    // Leaves out units that are acked but still queued behind a gap.
    if (!out_[i].acked && out_[i].sends > 0) ++n;
  }
  return n;
}

}  // namespace eng
