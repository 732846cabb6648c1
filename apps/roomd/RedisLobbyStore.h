#pragma once
// The lobby list shared by several roomd instances through one Redis. Each lobby is one
// JSON value under "<prefix>l:<id>", beside the indexes the service reads: its code
// ("c:<code>"), public lobbies by creation order ("pub"), lobbies by member, by host and by
// source address ("m:", "h:", "a:" sets), and the last heartbeats ("hb", Redis's own time).
// Every change is one Lua script, which Redis runs alone: a join, a heartbeat, a removal,
// an insert with its quotas checked, and the expiry sweep are atomic across instances, and
// sweeps run by several instances at once remove each lobby once.
#include <atomic>
#include <string>

#include "apps/roomd/LobbyStore.h"
#include "apps/roomd/RedisClient.h"

namespace roomd {

class RedisLobbyStore final : public LobbyStore {
 public:
  // `prefix` starts every key (several services may share one Redis).
  RedisLobbyStore(RedisEndpoint endpoint, std::string prefix = "roomd:");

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
  std::size_t Count() const override;
  bool Reachable() const override { return reachable_; }

  // Whether Redis answers now (roomd checks it at start).
  bool Ping(std::string& error);

 private:
  RedisReply Run(const std::string& script, std::vector<std::string> args) const;
  RedisReply Call(const std::vector<std::string>& args) const;
  StoreResult ResultOf(const RedisReply& r, Lobby* out) const;

  mutable RedisPool pool_;
  std::string prefix_;
  mutable std::atomic<bool> reachable_{true};
};

// The stored form of a lobby (also what the scripts read and write).
std::string LobbyToStored(const Lobby& lobby);
std::optional<Lobby> LobbyFromStored(const std::string& text);

}  // namespace roomd
