#pragma once
// Where relay allocations live when several roomd instances share one Redis. An allocation
// stays in the memory of the instance whose relay forwards its datagrams; the directory
// makes it known to every instance: its id, its join code, the holding instance and what it
// counts against (the player's and the address's allocation quotas, across all instances).
// A call about an allocation held elsewhere (joining it by code, its join code, its
// connections) is handed to the holder through Redis and answered by it, so a client is
// always sent to the relay that holds its room.
//
// Each instance keeps a presence key alive (every second, for 3 s); an instance whose key
// lapsed is gone, and whichever instance notices first takes its allocations out of the
// directory (atomically: the others find nothing left to do).
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/roomd/LobbyService.h"
#include "apps/roomd/RedisClient.h"
#include "apps/roomd/RelayService.h"

namespace roomd {

// A relay call handed to the instance holding the allocation.
struct RelayCall {
  std::string op;  // "join", "join-code", "connections"
  std::string player;
  std::uint32_t allocationId = 0;
  std::string joinCode;
};

struct RelayAnswer {
  Status status;
  nlohmann::json body;
};

class RelayDirectory {
 public:
  using Handler = std::function<RelayAnswer(const RelayCall&)>;
  // `instance`: this instance's id; `handler` answers calls other instances hand to it.
  RelayDirectory(RedisEndpoint endpoint, std::string prefix, std::string instance, Handler handler);
  ~RelayDirectory();
  RelayDirectory(const RelayDirectory&) = delete;
  RelayDirectory& operator=(const RelayDirectory&) = delete;

  // Announces this instance (with its relay's address as clients reach it, for the operator
  // looking at Redis) and starts answering calls.
  void Start(const std::string& relayAddress);
  void Stop();

  // Before an allocation with this id is made here: 409 when the id is taken, 429 over a
  // quota, 503 when Redis cannot be reached.
  Status Reserve(std::uint32_t id, const std::string& player, const std::string& address, const RelayQuotas& quotas);
  // The allocation ended (or was never made); false when Redis could not be told.
  bool Release(std::uint32_t id);
  // Claims `code` for an allocation of this instance: the code the allocation has after (its
  // first one, when it had one already); empty when `code` is `taken` by another allocation,
  // the allocation is not in the directory, or Redis is `unreachable`.
  std::string ClaimCode(const std::string& code, std::uint32_t id, bool& taken, bool& unreachable);
  // The live instance (other than this one) holding the allocation with this code / id;
  // `unreachable` when Redis could not be asked (the caller answers 503, not "no such room").
  struct Holder {
    std::optional<std::string> instance;
    bool unreachable = false;
  };
  Holder HolderOfCode(const std::string& code, std::uint32_t& id);
  Holder HolderOf(std::uint32_t id);
  // 503: the shared directory cannot be reached.
  static Status Unreachable();
  // Hands a call to `instance` and waits (about a second and a half at most) for its answer.
  RelayAnswer Forward(const std::string& instance, const RelayCall& call);

  // Keeps this instance's presence and removes gone instances' allocations; Start runs it
  // every second (tests may call it).
  void Maintain();
  // This instance stops: its presence and its allocations leave the directory now.
  void Leave();
  const std::string& Instance() const { return instance_; }

 private:
  void Serve();

  RedisPool pool_;
  std::string prefix_, instance_, relayAddress_;
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::thread server_, keeper_;
};

}  // namespace roomd
