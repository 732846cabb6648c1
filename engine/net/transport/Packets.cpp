/*
 * Turns the connection control packets into bytes and back. The encoders put the kind byte first
 * through Begin, and the decoders check it through BeginRead, read the fields in the order they
 * were written and call Finish to refuse leftovers. PeekPacketKind looks at the first byte alone,
 * so a caller can pick the decoder. A decoder may have filled part of its output before it returns
 * false, so the output counts only after success.
 */
#include "engine/net/transport/Packets.h"

#include "engine/net/wire/ByteReader.h"
#include "engine/net/wire/ByteWriter.h"

namespace eng {

const char* ToString(RefuseReason reason) {
  switch (reason) {
    case RefuseReason::Full: return "server full";
    case RefuseReason::Version: return "protocol version mismatch";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "refused";
}

const char* ToString(DisconnectReason reason) {
  switch (reason) {
    case DisconnectReason::Closed: return "closed";
    case DisconnectReason::Kicked: return "dropped by the server";
    case DisconnectReason::Timeout: return "timed out";
    case DisconnectReason::Garbage: return "too much malformed input";
    case DisconnectReason::Backlog: return "reliable backlog full";
  }
  return "disconnected";
}

std::optional<PacketKind> PeekPacketKind(std::span<const std::uint8_t> datagram) {
  if (datagram.empty()) return std::nullopt;
  std::uint8_t kind = datagram[0];
  // The range test relies on the kinds being consecutive: 1 to 5 pass, while 0 and 6 give nullopt.
  if (kind < static_cast<std::uint8_t>(PacketKind::ConnectRequest) ||
      kind > static_cast<std::uint8_t>(PacketKind::Data)) {
    return std::nullopt;
  }
  return static_cast<PacketKind>(kind);
}

namespace {

ByteWriter Begin(PacketKind kind) {
  ByteWriter w(32);
  w.WriteU8(static_cast<std::uint8_t>(kind));
  return w;
}

bool BeginRead(ByteReader& r, PacketKind kind) {
  // Ok() is needed too, since the value read from an empty datagram means nothing.
  return r.ReadU8() == static_cast<std::uint8_t>(kind) && r.Ok();
}

}  // namespace

std::vector<std::uint8_t> EncodePacket(const ConnectRequest& packet) {
  ByteWriter w = Begin(PacketKind::ConnectRequest);
  w.WriteU32(kProtocolMagic);
  w.WriteU8(packet.version);
  w.WriteU64(packet.nonce);
  return w.Take();
}

std::vector<std::uint8_t> EncodePacket(const ConnectAccept& packet) {
  ByteWriter w = Begin(PacketKind::ConnectAccept);
  w.WriteU64(packet.nonce);
  w.WriteU32(packet.token);
  w.WritePackedU64(packet.clientId);
  return w.Take();
}

std::vector<std::uint8_t> EncodePacket(const ConnectRefuse& packet) {
  ByteWriter w = Begin(PacketKind::ConnectRefuse);
  w.WriteU64(packet.nonce);
  w.WriteU8(static_cast<std::uint8_t>(packet.reason));
  return w.Take();
}

std::vector<std::uint8_t> EncodePacket(const DisconnectNotice& packet) {
  ByteWriter w = Begin(PacketKind::Disconnect);
  w.WriteU32(packet.token);
  w.WriteU8(static_cast<std::uint8_t>(packet.reason));
  return w.Take();
}

bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectRequest& out) {
  ByteReader r(datagram);
  if (!BeginRead(r, PacketKind::ConnectRequest)) return false;
  if (r.ReadU32() != kProtocolMagic) return false;
  // The version is passed on unjudged, which leaves the answer to a mismatch to the caller.
  out.version = r.ReadU8();
  out.nonce = r.ReadU64();
  return r.Finish();
}

bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectAccept& out) {
  ByteReader r(datagram);
  if (!BeginRead(r, PacketKind::ConnectAccept)) return false;
  out.nonce = r.ReadU64();
  out.token = r.ReadU32();
  out.clientId = r.ReadPackedU64();
  // Even a well-formed packet is rejected if it assigns the server's own id or a zero token.
  return r.Finish() && out.clientId != kServerClientId && out.token != 0;
}

bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectRefuse& out) {
  ByteReader r(datagram);
  if (!BeginRead(r, PacketKind::ConnectRefuse)) return false;
  out.nonce = r.ReadU64();
  std::uint8_t reason = r.ReadU8();
  // Tested before the cast so that out.reason only receives a known enumerator. A new RefuseReason
  // needs this bound raised, or its packets are rejected.
  if (reason < 1 || reason > 2) return false;
  out.reason = static_cast<RefuseReason>(reason);
  return r.Finish();
}

bool DecodePacket(std::span<const std::uint8_t> datagram, DisconnectNotice& out) {
  ByteReader r(datagram);
  if (!BeginRead(r, PacketKind::Disconnect)) return false;
  out.token = r.ReadU32();
  std::uint8_t reason = r.ReadU8();
  // The upper bound is Backlog, the last DisconnectReason, and has to move with the enum.
  if (reason < 1 || reason > 5) return false;
  out.reason = static_cast<DisconnectReason>(reason);
  return r.Finish();
}

}  // namespace eng
