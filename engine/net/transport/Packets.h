#pragma once
// The datagrams of our own connection protocol (the in-memory network and the relay path):
// the first byte names the kind. Connection control packets are small fixed records; data
// packets are laid out by PeerSession.
//
//   ConnectRequest  u8 kind, u32 magic, u8 version, u64 client nonce
//   ConnectAccept   u8 kind, u64 client nonce, u32 session token, packed client id (>= 1)
//   ConnectRefuse   u8 kind, u64 client nonce, u8 reason
//   Disconnect      u8 kind, u32 session token, u8 reason
//   Data            u8 kind, u32 session token, ... (PeerSession)
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/Transport.h"

namespace eng {

enum class PacketKind : std::uint8_t {
  ConnectRequest = 1,
  ConnectAccept = 2,
  ConnectRefuse = 3,
  Disconnect = 4,
  Data = 5,
};

inline constexpr std::uint32_t kProtocolMagic = 0x4E4F4443;  // "CDON" little-endian
inline constexpr std::uint8_t kProtocolVersion = 1;

enum class RefuseReason : std::uint8_t { Full = 1, Version = 2 };
enum class DisconnectReason : std::uint8_t {
  Closed = 1,   // the other side shut down or left
  Kicked = 2,   // the server dropped this client
  Timeout = 3,  // nothing heard, or reliable data unacked, for too long
  Garbage = 4,  // kept sending malformed input
  Backlog = 5,  // could not keep up with the reliable data sent to it
};

const char* ToString(RefuseReason reason);
const char* ToString(DisconnectReason reason);

struct ConnectRequest {
  std::uint8_t version = kProtocolVersion;
  std::uint64_t nonce = 0;
};
struct ConnectAccept {
  std::uint64_t nonce = 0;
  std::uint32_t token = 0;
  ClientId clientId = 0;
};
struct ConnectRefuse {
  std::uint64_t nonce = 0;
  RefuseReason reason = RefuseReason::Full;
};
struct DisconnectNotice {
  std::uint32_t token = 0;
  DisconnectReason reason = DisconnectReason::Closed;
};

std::optional<PacketKind> PeekPacketKind(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> EncodePacket(const ConnectRequest& packet);
std::vector<std::uint8_t> EncodePacket(const ConnectAccept& packet);
std::vector<std::uint8_t> EncodePacket(const ConnectRefuse& packet);
std::vector<std::uint8_t> EncodePacket(const DisconnectNotice& packet);

// Strict decoders: the kind byte must match and every byte must be used.
bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectRequest& out);
bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectAccept& out);
bool DecodePacket(std::span<const std::uint8_t> datagram, ConnectRefuse& out);
bool DecodePacket(std::span<const std::uint8_t> datagram, DisconnectNotice& out);

}  // namespace eng
