#include "apps/roomd/LobbyStore.h"

namespace roomd {

bool MemoryLobbyStore::Insert(const Lobby& lobby) {
  if (byId_.count(lobby.id) || idByCode_.count(lobby.code)) return false;
  byId_[lobby.id] = lobby;
  idByCode_[lobby.code] = lobby.id;
  idBySeq_[lobby.createdSeq] = lobby.id;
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
  it->second = lobby;
  return true;
}

bool MemoryLobbyStore::Erase(const std::string& id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return false;
  idByCode_.erase(it->second.code);
  idBySeq_.erase(it->second.createdSeq);
  byId_.erase(it);
  return true;
}

std::vector<Lobby> MemoryLobbyStore::NewestFirst(std::uint64_t beforeSeq, std::size_t limit) const {
  std::vector<Lobby> out;
  auto it = idBySeq_.lower_bound(beforeSeq);
  while (it != idBySeq_.begin() && out.size() < limit) {
    --it;
    out.push_back(byId_.at(it->second));
  }
  return out;
}

std::vector<Lobby> MemoryLobbyStore::All() const {
  std::vector<Lobby> out;
  out.reserve(byId_.size());
  for (auto& [id, l] : byId_) out.push_back(l);
  return out;
}

}  // namespace roomd
