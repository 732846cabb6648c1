#pragma once
// Where roomd keeps its lobbies. One instance keeps them in memory; a shared store (so that
// several roomd processes serve one lobby list) implements the same interface. Every read
// the service makes per request is a lookup in an index the store keeps (by id, code,
// member, host, source address, creation order, heartbeat time), never a walk over all.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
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
  std::string hostAddress;  // where the host created it from (the per-address quota); never shown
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

  // Public lobbies created before `beforeSeq`, newest first: `visit` sees each until it
  // returns false or `maxVisited` have been seen. Returns how many it saw.
  virtual std::size_t ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                                 const std::function<bool(const Lobby&)>& visit) const = 0;
  // Whether a public lobby was created before `beforeSeq`.
  virtual bool AnyPublicBefore(std::uint64_t beforeSeq) const = 0;
  // Ids of the lobbies `player` is a member of (hosting included).
  virtual std::vector<std::string> LobbiesOfMember(const std::string& player) const = 0;
  virtual std::size_t CountHostedBy(const std::string& player) const = 0;
  virtual std::size_t CountFromAddress(const std::string& address) const = 0;
  // Ids of lobbies whose last heartbeat is before `time`, oldest first, at most `limit`.
  virtual std::vector<std::string> HeartbeatBefore(double time, std::size_t limit) const = 0;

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
  std::size_t ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                         const std::function<bool(const Lobby&)>& visit) const override;
  bool AnyPublicBefore(std::uint64_t beforeSeq) const override;
  std::vector<std::string> LobbiesOfMember(const std::string& player) const override;
  std::size_t CountHostedBy(const std::string& player) const override;
  std::size_t CountFromAddress(const std::string& address) const override;
  std::vector<std::string> HeartbeatBefore(double time, std::size_t limit) const override;
  std::size_t Count() const override { return byId_.size(); }
  std::uint64_t NextSeq() override { return ++seq_; }

 private:
  // Adds or removes one stored lobby (a node of byId_, whose address never moves) from
  // every index but byId_.
  void Index(const Lobby& lobby);
  void Unindex(const Lobby& lobby);

  std::unordered_map<std::string, Lobby> byId_;
  std::unordered_map<std::string, std::string> idByCode_;
  std::map<std::uint64_t, const Lobby*> publicBySeq_;
  std::set<std::pair<std::string, std::string>> byMember_;  // (player, lobby id)
  std::unordered_map<std::string, std::size_t> hostedBy_;
  std::unordered_map<std::string, std::size_t> fromAddress_;
  std::set<std::pair<double, std::string>> byHeartbeat_;  // (last heartbeat, lobby id)
  std::uint64_t seq_ = 0;
};

}  // namespace roomd
