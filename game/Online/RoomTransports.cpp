#include "game/Online/RoomTransports.h"

#include "engine/net/transport/DatagramTransport.h"
#include "engine/net/transport/EnetTransport.h"
#include "engine/services/RelayLink.h"

namespace game {

std::optional<std::uint16_t> RoomTransports::RelayConnectionOf(const eng::Transport& transport, eng::ClientId peer) const {
  // The relay's transports are datagram transports whose link addresses are connections.
  const auto* datagrams = dynamic_cast<const eng::DatagramTransport*>(&transport);
  if (!datagrams) return std::nullopt;
  const auto address = datagrams->PeerAddress(peer);
  if (!address || *address == 0 || *address > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*address);
}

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
