/*
 * Keeps lobbies in memory: byId_ owns them, and the other containers are indexes by code, public
 * sequence number, member, host, address and heartbeat. Index and Unindex keep these in step when
 * a lobby comes or goes, while Join, RemoveMember and Heartbeat update just the index they affect.
 * A change to an indexed field therefore has to change its index entry too. Refusals are decided
 * before anything is written, so a refused call leaves the store as it was.
 */
#include "apps/roomd/LobbyStore.h"

#include <algorithm>

namespace roomd {

namespace {
// Drops a key when its count reaches zero, so the map does not grow with every host or address
// ever seen.
void Decrement(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}
}  // namespace

std::size_t MemoryLobbyStore::CountOf(const std::unordered_map<std::string, std::size_t>& counts,
                                      const std::string& key) const {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// Must be given the lobby held in byId_, not a copy: publicBySeq_ keeps its address.
void MemoryLobbyStore::Index(const Lobby& l) {
  idByCode_[l.code] = l.id;
  if (!l.isPrivate) publicBySeq_[l.createdSeq] = &l;
  for (auto& m : l.members) byMember_.emplace(m.playerId, l.id);
  ++hostedBy_[l.hostId];
  ++fromAddress_[l.hostAddress];
  byHeartbeat_.emplace(l.lastHeartbeat, l.id);
}

// Finds entries by the lobby's current fields, so these must still hold the values it was indexed
// under. For a private lobby the publicBySeq_ erase finds nothing.
void MemoryLobbyStore::Unindex(const Lobby& l) {
  idByCode_.erase(l.code);
  publicBySeq_.erase(l.createdSeq);
  for (auto& m : l.members) byMember_.erase({m.playerId, l.id});
  Decrement(hostedBy_, l.hostId);
  Decrement(fromAddress_, l.hostAddress);
  byHeartbeat_.erase({l.lastHeartbeat, l.id});
}

void MemoryLobbyStore::Erase(const std::string& id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  // Has to come before the erase from byId_, which destroys the lobby that Unindex reads.
  Unindex(it->second);
  byId_.erase(it);
}

StoreResult MemoryLobbyStore::Insert(Lobby& lobby, const InsertLimits& limits, double now) {
  if (byId_.count(lobby.id) || idByCode_.count(lobby.code)) return StoreResult::IdTaken;
  // The limits are the most allowed: with perHost at 3, a host with 3 lobbies is refused a fourth.
  if (CountOf(hostedBy_, lobby.hostId) >= limits.perHost) return StoreResult::QuotaHost;
  if (CountOf(fromAddress_, lobby.hostAddress) >= limits.perAddress) return StoreResult::QuotaAddress;
  if (byId_.size() >= limits.total) return StoreResult::StoreFull;
  // Taken only once every check has passed. The rising number gives the newest-first order and the
  // paging position.
  lobby.createdSeq = ++seq_;
  lobby.createdAt = lobby.lastHeartbeat = now;
  for (auto& m : lobby.members) m.joinedAt = now;
  const Lobby& stored = byId_.emplace(lobby.id, lobby).first->second;
  Index(stored);
  return StoreResult::Ok;
}

std::optional<Lobby> MemoryLobbyStore::Get(const std::string& id) const {
  auto it = byId_.find(id);
  if (it == byId_.end()) return std::nullopt;
  return it->second;
}

std::optional<Lobby> MemoryLobbyStore::GetByCode(const std::string& code) const {
  auto it = idByCode_.find(code);
  if (it == idByCode_.end()) return std::nullopt;
  return Get(it->second);
}

StoreResult MemoryLobbyStore::Join(const std::string& idOrCode, bool byCode, const std::string& player, double now,
                                   Lobby& out) {
  std::string id = idOrCode;
  if (byCode) {
    auto c = idByCode_.find(idOrCode);
    if (c == idByCode_.end()) return StoreResult::NotFound;
    id = c->second;
  }
  auto it = byId_.find(id);
  if (it == byId_.end()) return StoreResult::NotFound;
  Lobby& l = it->second;
  // Joining again is harmless: a member gets the lobby back without a second entry, even when it
  // is full or private.
  const bool member = l.HasMember(player);
  if (!byCode && l.isPrivate && !member) return StoreResult::NotFound;
  if (!member) {
    if (l.AvailableSlots() <= 0) return StoreResult::Full;
    l.members.push_back({player, now});
    byMember_.emplace(player, l.id);
  }
  out = l;
  return StoreResult::Ok;
}

StoreResult MemoryLobbyStore::Heartbeat(const std::string& id, const std::string& host, double now, Lobby& out) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return StoreResult::NotFound;
  Lobby& l = it->second;
  if (l.hostId != host) return StoreResult::Forbidden;
  // The entry is keyed by the old time, so it must go before lastHeartbeat changes; afterwards it
  // could not be found and would later expire a live lobby.
  byHeartbeat_.erase({l.lastHeartbeat, l.id});
  l.lastHeartbeat = now;
  byHeartbeat_.emplace(l.lastHeartbeat, l.id);
  out = l;
  return StoreResult::Ok;
}

StoreResult MemoryLobbyStore::Delete(const std::string& id, const std::string& host) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return StoreResult::NotFound;
  if (it->second.hostId != host) return StoreResult::Forbidden;
  Erase(id);
  return StoreResult::Ok;
}

StoreResult MemoryLobbyStore::RemoveMember(const std::string& id, const std::string& by, const std::string& who) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return StoreResult::NotFound;
  Lobby& l = it->second;
  // Rights are checked before membership, so a player who is not the host cannot probe who is in a
  // lobby.
  if (by != who && by != l.hostId) return StoreResult::Forbidden;
  if (!l.HasMember(who)) return StoreResult::NotMember;
  if (who == l.hostId) {
    Erase(id);
    return StoreResult::Ok;
  }
  std::erase_if(l.members, [&](const Member& m) { return m.playerId == who; });
  byMember_.erase({who, l.id});
  return StoreResult::Ok;
}

// Walks from the oldest heartbeat and stops at the first one recent enough. With now 100 and
// timeout 60, a heartbeat at 39 expires and one at 40 stays.
std::size_t MemoryLobbyStore::Expire(double now, double timeout, std::size_t limit) {
  std::vector<std::string> ids;
  for (auto it = byHeartbeat_.begin(); it != byHeartbeat_.end() && it->first < now - timeout && ids.size() < limit; ++it)
    ids.push_back(it->second);
  // Done after the walk, because Erase removes entries from byHeartbeat_ and would invalidate the
  // iterator.
  for (auto& id : ids) Erase(id);
  return ids.size();
}

// Goes down from just below beforeSeq, which is itself left out. The count returned includes the
// lobby at which `visit` stopped. `visit` must not add or remove lobbies, since the walk holds an
// iterator.
std::size_t MemoryLobbyStore::ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                                         const std::function<bool(const Lobby&)>& visit) const {
  std::size_t seen = 0;
  auto it = publicBySeq_.lower_bound(beforeSeq);
  while (it != publicBySeq_.begin() && seen < maxVisited) {
    --it;
    ++seen;
    if (!visit(*it->second)) break;
  }
  return seen;
}

bool MemoryLobbyStore::AnyPublicBefore(std::uint64_t beforeSeq) const {
  return publicBySeq_.lower_bound(beforeSeq) != publicBySeq_.begin();
}

// Pairs are ordered by player and then id, so one player's lobbies lie side by side and come back
// in id order.
std::vector<std::string> MemoryLobbyStore::LobbiesOfMember(const std::string& player) const {
  std::vector<std::string> ids;
  for (auto it = byMember_.lower_bound({player, std::string()}); it != byMember_.end() && it->first == player; ++it)
    ids.push_back(it->second);
  return ids;
}

}  // namespace roomd
