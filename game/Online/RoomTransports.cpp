#include "game/Online/RoomTransports.h"

#include "engine/net/transport/EnetTransport.h"
#include "engine/services/RelayLink.h"

namespace game {

std::unique_ptr<eng::Transport> RealRoomTransports::LocalHost(const std::string& address, std::uint16_t port) {
  eng::EnetTransportConfig config;
  config.address = address;
  config.port = port;
  return std::make_unique<eng::EnetTransport>(config);
}

std::unique_ptr<eng::Transport> RealRoomTransports::Relay(const eng::services::RelayServerData& data, bool isHost) {
  return eng::services::MakeRelayTransport(data, isHost);
}

}  // namespace game
