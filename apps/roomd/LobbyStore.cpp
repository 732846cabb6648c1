#include "apps/roomd/LobbyStore.h"

namespace roomd {

namespace {
void Decrement(std::unordered_map<std::string, std::size_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}
}  // namespace

void MemoryLobbyStore::Index(const Lobby& l) {
  idByCode_[l.code] = l.id;
  if (!l.isPrivate) publicBySeq_[l.createdSeq] = &l;
  for (auto& m : l.members) byMember_.emplace(m.playerId, l.id);
  ++hostedBy_[l.hostId];
  ++fromAddress_[l.hostAddress];
  byHeartbeat_.emplace(l.lastHeartbeat, l.id);
}

void MemoryLobbyStore::Unindex(const Lobby& l) {
  idByCode_.erase(l.code);
  publicBySeq_.erase(l.createdSeq);
  for (auto& m : l.members) byMember_.erase({m.playerId, l.id});
  Decrement(hostedBy_, l.hostId);
  Decrement(fromAddress_, l.hostAddress);
  byHeartbeat_.erase({l.lastHeartbeat, l.id});
}

bool MemoryLobbyStore::Insert(const Lobby& lobby) {
  if (byId_.count(lobby.id) || idByCode_.count(lobby.code)) return false;
  const Lobby& stored = byId_.emplace(lobby.id, lobby).first->second;
  Index(stored);
  return true;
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

bool MemoryLobbyStore::Update(const Lobby& lobby) {
  auto it = byId_.find(lobby.id);
  if (it == byId_.end()) return false;
  Unindex(it->second);
  it->second = lobby;
  Index(it->second);
  return true;
}

bool MemoryLobbyStore::Erase(const std::string& id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return false;
  Unindex(it->second);
  byId_.erase(it);
  return true;
}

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

std::vector<std::string> MemoryLobbyStore::LobbiesOfMember(const std::string& player) const {
  std::vector<std::string> ids;
  for (auto it = byMember_.lower_bound({player, std::string()}); it != byMember_.end() && it->first == player; ++it)
    ids.push_back(it->second);
  return ids;
}

std::size_t MemoryLobbyStore::CountHostedBy(const std::string& player) const {
  auto it = hostedBy_.find(player);
  return it == hostedBy_.end() ? 0 : it->second;
}

std::size_t MemoryLobbyStore::CountFromAddress(const std::string& address) const {
  auto it = fromAddress_.find(address);
  return it == fromAddress_.end() ? 0 : it->second;
}

std::vector<std::string> MemoryLobbyStore::HeartbeatBefore(double time, std::size_t limit) const {
  std::vector<std::string> ids;
  for (auto it = byHeartbeat_.begin(); it != byHeartbeat_.end() && it->first < time && ids.size() < limit; ++it)
    ids.push_back(it->second);
  return ids;
}

}  // namespace roomd
