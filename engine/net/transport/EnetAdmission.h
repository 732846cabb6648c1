#pragma once
// The ENet server's checks of connect requests before ENet takes one, and the forgetting of
// half-open connections (the rules are in EnetTransport.h). Used by EnetTransport only.
#include <enet/enet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "engine/net/transport/EnetTransport.h"

namespace eng {

// A peer asked for a connection that its client has not confirmed yet.
bool IsHalfOpen(const ENetPeer& p);
// The connection id of an ENet connect request, when the datagram is one (the command ENet
// would act on first for the "no peer yet" id, with a channel count ENet would take).
std::optional<enet_uint32> ConnectRequestId(const std::uint8_t* data, std::size_t length);

class EnetAdmission {
 public:
  EnetAdmission() = default;
  explicit EnetAdmission(const EnetTransportConfig& config) : config_(config) {}

  // Whether `host` should take the connect request `connectId` from `from` (counted when not).
  bool Admit(const ENetHost& host, const ENetAddress& from, enet_uint32 connectId);
  // Resets the half-open peers of `host` that were not confirmed in time.
  void ExpirePending(ENetHost& host);
  void Forget() { pendingSince_.clear(); }
  const EnetTransport::Admission& Stats() const { return stats_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Remember(enet_uint32 id, const ENetAddress& from, Clock::time_point at);

  EnetTransportConfig config_;
  EnetTransport::Admission stats_;
  // When each half-open peer (by slot) was first seen, and the connection ids of recent
  // requests with the address that first used each.
  std::unordered_map<const ENetPeer*, Clock::time_point> pendingSince_;
  struct SeenRequest {
    ENetAddress from;
    Clock::time_point at;
  };
  std::unordered_map<enet_uint32, SeenRequest> seenRequests_;
};

}  // namespace eng
