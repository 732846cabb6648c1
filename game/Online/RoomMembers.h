#pragma once
// Keeps a hosted lobby's member list true to who is in the room. The lobby service only
// knows who joined the lobby; the host knows who is connected to its room. Each room peer
// is matched to a signed-in player through its relay connection (the relay knows who holds
// which connection), and then:
//  - a member who was in the room and no longer is (left, crashed, timed out) is taken out
//    of the lobby at once;
//  - a member who never reaches the room within the grace time is taken out too, so nobody
//    can hold places by joining the lobby alone.
// Plain logic over what the manager tells it; the manager makes the calls.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/net/Transport.h"
#include "engine/services/OnlineServices.h"

namespace game {

// How long a lobby member may take from joining the lobby to connecting to the room (the
// world loads in between).
inline constexpr double kMemberArrivalSeconds = 20.0;

class RoomMembers {
 public:
  RoomMembers(std::string hostId, double graceSeconds = kMemberArrivalSeconds);

  // The lobby's members as the service last told (the host included), at `now`.
  void SetLobbyMembers(const std::vector<std::string>& players, double now);
  // A peer of the room connected on relay `connection` (none: it cannot be told), or left.
  void PeerConnected(eng::ClientId peer, std::optional<std::uint16_t> connection);
  void PeerDisconnected(eng::ClientId peer);
  // Who holds each relay connection, as the relay answered.
  void SetConnections(const std::vector<eng::services::RelayConnectionInfo>& connections);
  // Some connected peer is not matched to a player yet: the relay should be asked.
  bool NeedsConnections() const;

  // The members to take out of the lobby now; each is given once (again only if it is
  // still listed long after).
  std::vector<std::string> Due(double now);
  // Players matched to connected peers.
  std::set<std::string> ConnectedPlayers() const;

 private:
  struct Peer {
    std::optional<std::uint16_t> connection;
    std::string player;  // empty: not matched yet
  };

  std::string hostId_;
  double grace_;
  std::map<eng::ClientId, Peer> peers_;
  std::set<std::string> members_;                 // lobby members but the host
  std::map<std::string, double> waitingSince_;    // members never seen in the room
  std::set<std::string> seenInRoom_;
  std::map<std::string, double> removedAt_;       // taken out, until the lobby stops listing them
  double now_ = 0;
};

}  // namespace game
