#pragma once
// Where a room's transport comes from: the offline room listens with ENet on an address and
// port; online rooms go through the relay with the server data of their allocation. Tests
// put in-memory transports in their place.
//
// A relay transport is opened ahead (OpenRelay): the relay has to answer first, which may
// take a moment, and the room polls it once a frame, so the window and its loading screen
// keep moving meanwhile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/Transport.h"
#include "engine/services/OnlineServices.h"

namespace game {

class PendingTransport {
 public:
  enum class State { Pending, Ready, Failed };
  virtual ~PendingTransport() = default;
  // How far opening got; never waits.
  virtual State Poll() = 0;
  // The transport once Ready (starting it then waits for nothing); null otherwise.
  virtual std::unique_ptr<eng::Transport> Take() = 0;
};

// A transport that is ready at once (or failed at once when null).
std::unique_ptr<PendingTransport> ReadyTransport(std::unique_ptr<eng::Transport> transport);

class RoomTransports {
 public:
  virtual ~RoomTransports() = default;
  // The transport of a room hosted on this device alone.
  virtual std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) = 0;
  // The transport of an online room through the relay, as its host or as a client.
  virtual std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) = 0;
  // The same, opened ahead; by default Relay() ready at once.
  virtual std::unique_ptr<PendingTransport> OpenRelay(const eng::services::RelayServerData& data, bool isHost) {
    return ReadyTransport(Relay(data, isHost));
  }
  // Ends a host's allocation that no link ever opened on (a room given up while it was being
  // made), at once rather than after the relay's idle time-out.
  virtual void ReleaseRelay(const eng::services::RelayServerData& hostData) {}
  // On the host of an online room: the relay connection a connected peer came in on, or
  // none (not a relay room, or no such peer).
  virtual std::optional<std::uint16_t> RelayConnectionOf(const eng::Transport& transport, eng::ClientId peer) const;
};

// ENet for the offline room, the relay link for online rooms.
class RealRoomTransports final : public RoomTransports {
 public:
  std::unique_ptr<eng::Transport> LocalHost(const std::string& address, std::uint16_t port) override;
  std::unique_ptr<eng::Transport> Relay(const eng::services::RelayServerData& data, bool isHost) override;
  std::unique_ptr<PendingTransport> OpenRelay(const eng::services::RelayServerData& data, bool isHost) override;
  void ReleaseRelay(const eng::services::RelayServerData& hostData) override;
};

}  // namespace game
