#pragma once
// The relay's HTTP API. With a shared directory (several instances on one Redis) a call about
// an allocation another instance holds is answered by that instance, so the grant a client
// gets names the relay its room is on.
//
// POST /v1/relay/allocations {"maxConnections"}  -> {"allocationId","connection","key","relayHost","relayPort"}
// POST /v1/relay/allocations/{id}/join-code      -> {"joinCode"}   (host only)
// GET  /v1/relay/allocations/{id}/connections    -> {"connections":[{"connection","playerId","bound"}]} (host only)
// POST /v1/relay/join {"joinCode"}                -> {"allocationId","connection","key","relayHost","relayPort"}
// Keys are hex; they are secrets of the connection and never logged. `relayHost` is the
// address clients are told to reach the relay at (the public one, never a wildcard).
#include <mutex>
#include <string>

#include "apps/roomd/RelayDirectory.h"
#include "apps/roomd/RelayService.h"

namespace httplib {
class Server;
}

namespace roomd {

struct ApiContext;

class RelayRoutes {
 public:
  RelayRoutes(RelayService& relay, ApiContext& api, std::mutex& lock, std::string relayHost, const int& relayPort)
      : relay_(relay), api_(api), lock_(lock), relayHost_(std::move(relayHost)), relayPort_(relayPort) {}
  // Shares allocations with other instances (null: this instance alone).
  void SetDirectory(RelayDirectory* directory) { directory_ = directory; }

  void Install(httplib::Server& server);
  // A call about an allocation of this instance (from a route here or from another instance).
  RelayAnswer HandleLocal(const RelayCall& call);

 private:
  RelayAnswer Allocate(const std::string& player, int maxConnections, const std::string& address);
  RelayAnswer JoinCode(const std::string& player, std::uint32_t id);
  RelayAnswer Join(const std::string& player, const std::string& code);
  RelayAnswer Connections(const std::string& player, std::uint32_t id);
  // The call answered here when the allocation is here, by its holder otherwise.
  RelayAnswer Route(const RelayCall& call);
  nlohmann::json Grant(const RelayGrant& g) const;

  RelayService& relay_;
  ApiContext& api_;
  std::mutex& lock_;
  std::string relayHost_;
  const int& relayPort_;
  RelayDirectory* directory_ = nullptr;
};

}  // namespace roomd
