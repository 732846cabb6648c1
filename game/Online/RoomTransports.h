#pragma once
// Where a room's transport comes from: the offline room listens with ENet on an address and
// port; online rooms go through the relay with the server data of their allocation. Tests
// put in-memory transports in their place.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/Transport.h"
#include "engine/services/OnlineServices.h"

namespace game {

class RoomTransports {
 public:
  virtual ~RoomTransports() = default;
  // The transport of a room hosted on this device alone.
  virtual std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) = 0;
  // The transport of an online room through the relay, as its host or as a client.
  virtual std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) = 0;
  // On the host of an online room: the relay connection a connected peer came in on, or
  // none (not a relay room, or no such peer).
  virtual std::optional<std::uint16_t> RelayConnectionOf(const eng::Transport& transport, eng::ClientId peer) const;
};

// ENet for the offline room, the relay link for online rooms.
class RealRoomTransports final : public RoomTransports {
 public:
  std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) override;
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) override;
};

}  // namespace game
