#include "game/Online/RoomMembers.h"

namespace game {

namespace {
// A removal the lobby still shows this long after it was asked for is asked for again.
constexpr double kRemovalRetrySeconds = 30.0;
}  // namespace

RoomMembers::RoomMembers(std::string hostId, double graceSeconds) : hostId_(std::move(hostId)), grace_(graceSeconds) {}

void RoomMembers::SetLobbyMembers(const std::vector<std::string>& players, double now) {
  now_ = now;
  members_.clear();
  for (const auto& p : players)
    if (!p.empty() && p != hostId_) members_.insert(p);
  for (auto it = removedAt_.begin(); it != removedAt_.end();) {
    // Gone from the list (the removal went through), or still there long after: forget it,
    // so a player who joins again is watched again from the start.
    if (!members_.count(it->first) || now - it->second >= kRemovalRetrySeconds) {
      waitingSince_.erase(it->first);
      it = removedAt_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = waitingSince_.begin(); it != waitingSince_.end();)
    it = members_.count(it->first) ? std::next(it) : waitingSince_.erase(it);
  // A member's time to arrive runs from when the lobby first lists it.
  for (const auto& m : members_)
    if (!removedAt_.count(m) && !seenInRoom_.count(m)) waitingSince_.emplace(m, now);
}

void RoomMembers::PeerConnected(eng::ClientId peer, std::optional<std::uint16_t> connection) {
  peers_[peer] = Peer{connection, {}};
}

void RoomMembers::PeerDisconnected(eng::ClientId peer) { peers_.erase(peer); }

void RoomMembers::SetConnections(const std::vector<eng::services::RelayConnectionInfo>& connections) {
  std::map<std::uint16_t, std::string> holder;
  for (const auto& c : connections)
    if (c.bound) holder[c.connection] = c.playerId;
  for (auto& [id, peer] : peers_) {
    if (!peer.player.empty() || !peer.connection) continue;
    if (auto it = holder.find(*peer.connection); it != holder.end()) peer.player = it->second;
  }
}

bool RoomMembers::NeedsConnections() const {
  for (const auto& [id, peer] : peers_)
    if (peer.player.empty() && peer.connection) return true;
  return false;
}

std::set<std::string> RoomMembers::ConnectedPlayers() const {
  std::set<std::string> out;
  for (const auto& [id, peer] : peers_)
    if (!peer.player.empty()) out.insert(peer.player);
  return out;
}

std::vector<std::string> RoomMembers::Due(double now) {
  now_ = now;
  const std::set<std::string> connected = ConnectedPlayers();
  const bool unmatched = NeedsConnections();
  // Who is in the room counts from now, even before the lobby's list (a heartbeat behind)
  // shows them: one who leaves again goes out of the lobby at once.
  for (const auto& p : connected) {
    if (p == hostId_) continue;
    seenInRoom_.insert(p);
    waitingSince_.erase(p);
  }
  std::set<std::string> candidates = members_;
  candidates.insert(seenInRoom_.begin(), seenInRoom_.end());
  std::vector<std::string> due;
  for (const auto& m : candidates) {
    if (connected.count(m) || removedAt_.count(m)) continue;
    bool remove = seenInRoom_.count(m) > 0;  // was in the room and has gone
    if (!remove) {
      const double since = waitingSince_.emplace(m, now).first->second;
      // While a connected peer is not matched yet, it may be this member: wait longer.
      remove = now - since >= (unmatched ? 3 * grace_ : grace_);
    }
    if (remove) {
      due.push_back(m);
      removedAt_[m] = now;
      seenInRoom_.erase(m);
    }
  }
  return due;
}

}  // namespace game
