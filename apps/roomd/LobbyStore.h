#pragma once
// Where roomd keeps its lobbies. One instance keeps them in memory; a shared store (so that
// several roomd processes serve one lobby list) implements the same interface.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roomd {

enum class Visibility { Public, Member };

struct DataField {
  std::string value;
  Visibility visibility = Visibility::Public;
};

struct Member {
  std::string playerId;
  double joinedAt = 0;
};

struct Lobby {
  std::string id;    // long random id, used to join from the list
  std::string code;  // short join code (upper case), for joining by hand
  std::string name;
  int maxPlayers = 0;
  bool isPrivate = false;
  std::string hostId;
  std::vector<Member> members;  // the host first
  std::map<std::string, DataField> data;
  std::uint64_t createdSeq = 0;  // creation order, newest is largest
  double createdAt = 0;
  double lastHeartbeat = 0;

  int AvailableSlots() const { return maxPlayers - static_cast<int>(members.size()); }
  bool HasMember(const std::string& playerId) const {
    for (auto& m : members)
      if (m.playerId == playerId) return true;
    return false;
  }
};

class LobbyStore {
 public:
  virtual ~LobbyStore() = default;
  // Fails when the id or the code is taken.
  virtual bool Insert(const Lobby& lobby) = 0;
  virtual std::optional<Lobby> Get(const std::string& id) const = 0;
  virtual std::optional<Lobby> GetByCode(const std::string& code) const = 0;
  // Replaces a lobby that exists; false when it is gone.
  virtual bool Update(const Lobby& lobby) = 0;
  virtual bool Erase(const std::string& id) = 0;
  // Lobbies whose creation sequence is below `beforeSeq`, newest first.
  virtual std::vector<Lobby> NewestFirst(std::uint64_t beforeSeq, std::size_t limit) const = 0;
  virtual std::vector<Lobby> All() const = 0;
  virtual std::size_t Count() const = 0;
  virtual std::uint64_t NextSeq() = 0;
};

class MemoryLobbyStore final : public LobbyStore {
 public:
  bool Insert(const Lobby& lobby) override;
  std::optional<Lobby> Get(const std::string& id) const override;
  std::optional<Lobby> GetByCode(const std::string& code) const override;
  bool Update(const Lobby& lobby) override;
  bool Erase(const std::string& id) override;
  std::vector<Lobby> NewestFirst(std::uint64_t beforeSeq, std::size_t limit) const override;
  std::vector<Lobby> All() const override;
  std::size_t Count() const override { return byId_.size(); }
  std::uint64_t NextSeq() override { return ++seq_; }

 private:
  std::map<std::string, Lobby> byId_;
  std::map<std::string, std::string> idByCode_;
  std::map<std::uint64_t, std::string> idBySeq_;
  std::uint64_t seq_ = 0;
};

}  // namespace roomd
