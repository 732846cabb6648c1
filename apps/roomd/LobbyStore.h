#pragma once
// Where roomd keeps its lobbies. One instance keeps them in memory (MemoryLobbyStore); several
// roomd processes share one lobby list through Redis (RedisLobbyStore, RedisLobbyStore.h).
//
// Every change is one call that reads and writes at once (insert within the quotas, join,
// heartbeat, delete, remove a member, expire), so a store shared by several processes can
// make each one atomic: two players joining the last place through two instances, exactly one
// gets in. Every read the service makes per request is a lookup in an index the store keeps
// (by id, code, member, host, source address, creation order, heartbeat time), never a walk
// over all.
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
  bool operator==(const DataField&) const = default;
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
  std::uint64_t createdSeq = 0;  // creation order, newest is largest (given by the store)
  double createdAt = 0;
  double lastHeartbeat = 0;

  int AvailableSlots() const { return maxPlayers - static_cast<int>(members.size()); }
  bool HasMember(const std::string& playerId) const {
    for (auto& m : members)
      if (m.playerId == playerId) return true;
    return false;
  }
};

// What a change came to.
enum class StoreResult {
  Ok,
  NotFound,      // no such lobby (or, joining by id, a private one the player is not in)
  Forbidden,     // only the host may do that
  NotMember,     // the player to remove is not in the lobby
  Full,          // no place left
  IdTaken,       // insert: the id or the code is in use (pick others and try again)
  QuotaHost,     // insert: the host holds its most lobbies
  QuotaAddress,  // insert: the address holds its most lobbies
  StoreFull,     // insert: the store holds its most lobbies
  Unavailable,   // the shared store cannot be reached
};

// The limits an insert is checked against, in the same step as the insert.
struct InsertLimits {
  std::size_t perHost = 0;
  std::size_t perAddress = 0;
  std::size_t total = 0;
};

class LobbyStore {
 public:
  virtual ~LobbyStore() = default;
  // Stores a new lobby unless its id or code is taken or a limit is reached. The store gives
  // it its creation order (`createdSeq`) and, for a shared store, its times; `lobby` is
  // updated to what was stored.
  virtual StoreResult Insert(Lobby& lobby, const InsertLimits& limits, double now) = 0;
  virtual std::optional<Lobby> Get(const std::string& id) const = 0;
  virtual std::optional<Lobby> GetByCode(const std::string& code) const = 0;
  // Adds `player` to the lobby named by its id (or, when `byCode`, by its code) unless it is
  // in it already; a private lobby is found by id only by its members. `out`: the lobby after.
  virtual StoreResult Join(const std::string& idOrCode, bool byCode, const std::string& player, double now,
                           Lobby& out) = 0;
  // The host's heartbeat: keeps the lobby from expiring. `out`: the lobby.
  virtual StoreResult Heartbeat(const std::string& id, const std::string& host, double now, Lobby& out) = 0;
  // The host ends its lobby.
  virtual StoreResult Delete(const std::string& id, const std::string& host) = 0;
  // `by` (the player itself, or the host) takes `who` out; the host leaving ends the lobby.
  virtual StoreResult RemoveMember(const std::string& id, const std::string& by, const std::string& who) = 0;
  // Removes at most `limit` lobbies whose last heartbeat is more than `timeout` seconds old,
  // oldest first; safe when several processes run it at once. Returns how many went.
  virtual std::size_t Expire(double now, double timeout, std::size_t limit) = 0;

  // Public lobbies created before `beforeSeq`, newest first: `visit` sees each until it
  // returns false or `maxVisited` have been seen. Returns how many it saw.
  virtual std::size_t ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                                 const std::function<bool(const Lobby&)>& visit) const = 0;
  // Whether a public lobby was created before `beforeSeq`.
  virtual bool AnyPublicBefore(std::uint64_t beforeSeq) const = 0;
  // Ids of the lobbies `player` is a member of (hosting included).
  virtual std::vector<std::string> LobbiesOfMember(const std::string& player) const = 0;
  virtual std::size_t Count() const = 0;
  // False when the last call found the shared store unreachable (reads then see nothing).
  virtual bool Reachable() const { return true; }
};

class MemoryLobbyStore final : public LobbyStore {
 public:
  StoreResult Insert(Lobby& lobby, const InsertLimits& limits, double now) override;
  std::optional<Lobby> Get(const std::string& id) const override;
  std::optional<Lobby> GetByCode(const std::string& code) const override;
  StoreResult Join(const std::string& idOrCode, bool byCode, const std::string& player, double now,
                   Lobby& out) override;
  StoreResult Heartbeat(const std::string& id, const std::string& host, double now, Lobby& out) override;
  StoreResult Delete(const std::string& id, const std::string& host) override;
  StoreResult RemoveMember(const std::string& id, const std::string& by, const std::string& who) override;
  std::size_t Expire(double now, double timeout, std::size_t limit) override;
  std::size_t ScanPublic(std::uint64_t beforeSeq, std::size_t maxVisited,
                         const std::function<bool(const Lobby&)>& visit) const override;
  bool AnyPublicBefore(std::uint64_t beforeSeq) const override;
  std::vector<std::string> LobbiesOfMember(const std::string& player) const override;
  std::size_t Count() const override { return byId_.size(); }

 private:
  // Adds or removes one stored lobby (a node of byId_, whose address never moves) from
  // every index but byId_.
  void Index(const Lobby& lobby);
  void Unindex(const Lobby& lobby);
  void Erase(const std::string& id);
  std::size_t CountOf(const std::unordered_map<std::string, std::size_t>& counts, const std::string& key) const;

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
