/*
 * Weighs connect requests against limits before ENet acts on them, and frees slots whose handshake
 * stalls. ConnectRequestId lifts the connection id from a raw datagram; Admit judges that id and
 * its sender against the host's peer slots and a memory of earlier admitted requests;
 * ExpirePending resets slots left half open. Admit counts the slots as they stand before the
 * request takes one, so it has to run ahead of ENet, and ExpirePending has to be called regularly
 * for stalled slots to be freed on time.
 */
#include "engine/net/transport/EnetAdmission.h"

#include <algorithm>
#include <cstring>

namespace eng {

namespace {
bool IsLoopback(enet_uint32 host) { return (ENET_NET_TO_HOST_32(host) >> 24) == 127; }
}  // namespace

bool IsHalfOpen(const ENetPeer& p) {
  return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

std::optional<enet_uint32> ConnectRequestId(const std::uint8_t* data, std::size_t length) {
  if (length < sizeof(enet_uint16)) return std::nullopt;
  enet_uint16 raw;
  std::memcpy(&raw, data, sizeof raw);
  const enet_uint16 peerId = ENET_NET_TO_HOST_16(raw);
  // Flag and session bits share this field with the peer id, so they are masked off first: 0x8FFF,
  // with the sent-time flag set, leaves 0x0FFF, the id used before a peer is assigned.
  if ((peerId & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
    return std::nullopt;
  if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return std::nullopt;  // ours never are: ENet drops them
  const std::size_t header = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
  if (length < header + sizeof(ENetProtocolConnect)) return std::nullopt;
  ENetProtocolConnect connect;
  std::memcpy(&connect, data + header, sizeof connect);
  if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) return std::nullopt;
  const enet_uint32 channels = ENET_NET_TO_HOST_32(connect.channelCount);
  if (channels < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channels > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT)
    return std::nullopt;  // ENet refuses it anyway
  // The id stays in wire byte order, as ENet keeps connectID in its peers, so Admit can compare
  // the two directly.
  const enet_uint32 id = connect.connectID;  // a copy: the field is packed
  return id;
}

bool EnetAdmission::Admit(const ENetHost& host, const ENetAddress& from, enet_uint32 connectId) {
  std::size_t pending = 0, pendingFromAddress = 0, connectedFromAddress = 0;
  for (const ENetPeer* p = host.peers; p < host.peers + host.peerCount; ++p) {
    if (p->state == ENET_PEER_STATE_DISCONNECTED) continue;
    if (p->connectID == connectId) {
      // The same request again from where it first came (its resend): ENet answers it.
      if (p->address.host == from.host && p->address.port == from.port) return true;
      ++stats_.replayed;
      return false;
    }
    const bool sameAddress = p->address.host == from.host;
    if (IsHalfOpen(*p)) {
      ++pending;
      if (sameAddress) ++pendingFromAddress;
    } else if (sameAddress && p->state == ENET_PEER_STATE_CONNECTED) {
      ++connectedFromAddress;
    }
  }
  // Catches a replay whose original slot has already been freed; the loop above sees only slots in
  // use.
  if (auto it = seenRequests_.find(connectId); it != seenRequests_.end()) {
    const bool sameSender = it->second.from.host == from.host && it->second.from.port == from.port;
    if (!sameSender) {
      ++stats_.replayed;
      return false;
    }
  }
  // The counts leave out the request being judged, hence >=: with maxPendingPerAddress at 4, a
  // fifth is refused.
  if (pending >= config_.maxPending || pendingFromAddress >= config_.maxPendingPerAddress) {
    ++stats_.tooManyPending;
    return false;
  }
  if ((config_.capLoopback || !IsLoopback(from.host)) && connectedFromAddress >= config_.maxPeersPerAddress) {
    ++stats_.tooManyFromAddress;
    return false;
  }
  Remember(connectId, from, Clock::now());
  return true;
}

void EnetAdmission::Remember(enet_uint32 id, const ENetAddress& from, Clock::time_point at) {
  // A minute of requests is plenty to catch replays; the map never grows past a bound.
  static constexpr auto kMemory = std::chrono::seconds(60);
  static constexpr std::size_t kMaxRemembered = 4096;
  // Age matters only when the map is full; if no entry is old enough to go, the next line drops
  // whichever one iteration meets first.
  if (seenRequests_.size() >= kMaxRemembered)
    std::erase_if(seenRequests_, [&](const auto& e) { return at - e.second.at > kMemory; });
  if (seenRequests_.size() >= kMaxRemembered) seenRequests_.erase(seenRequests_.begin());
  seenRequests_[id] = SeenRequest{from, at};
}

void EnetAdmission::ExpirePending(ENetHost& host) {
  const auto now = Clock::now();
  const auto limit = std::chrono::duration<double>(config_.pendingTimeout);
  for (ENetPeer* p = host.peers; p < host.peers + host.peerCount; ++p) {
    if (!IsHalfOpen(*p)) {
      // Slots are reused, so a leftover time would make the slot's next connection look old at
      // once.
      pendingSince_.erase(p);
      continue;
    }
    auto [it, fresh] = pendingSince_.try_emplace(p, now);
    // The time runs from the first call that finds the slot half open, not from the request
    // itself.
    if (!fresh && now - it->second > limit) {
      ++stats_.expired;
      pendingSince_.erase(it);
      enet_peer_reset(p);
    }
  }
}

}  // namespace eng
