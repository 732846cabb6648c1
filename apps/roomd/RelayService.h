#pragma once
// Relay allocations and datagram forwarding, apart from sockets. A host asks for an
// allocation (for N client connections), gets a join code for it, and clients join with the
// code; each connection gets its own key (see engine/services/RelayProtocol.h). The relay
// forwards between the host and its clients and nothing else: a client can only reach the
// host of its allocation, and forged or replayed datagrams are dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "apps/roomd/LobbyService.h"
#include "engine/services/RelayProtocol.h"

namespace roomd {

struct Endpoint {
  std::uint32_t ip = 0;  // IPv4, host byte order
  std::uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

struct Outgoing {
  Endpoint to;
  std::vector<std::uint8_t> bytes;
};

struct RelayGrant {
  std::uint32_t allocationId = 0;
  std::uint16_t connection = 0;
  eng::relay::Key key{};
};

struct RelayConnection {
  std::uint16_t connection = 0;
  std::string player;
  bool bound = false;  // its peer has reached the relay
};

struct RelayQuotas {
  std::size_t perPlayer = 3;    // allocations one player may hold at once
  std::size_t perAddress = 50;  // allocations made from one address
};

struct RelayStats {
  std::uint64_t forwarded = 0, forged = 0, replayed = 0, refused = 0;
};

class RelayService {
 public:
  using RandomBytes = std::function<void(unsigned char*, std::size_t)>;
  RelayService(int maxAllocations, double idleTimeout, RandomBytes random, RelayQuotas quotas = {});

  // `address`: the quota key of where the request came from. `id`: the new allocation's id
  // (one FreshId gave and a shared directory reserved), or 0 to pick one here.
  Status Allocate(const std::string& player, int maxConnections, double now, RelayGrant& out,
                  const std::string& address = {}, std::uint32_t id = 0);
  // What Allocate would refuse before any id is picked (the local quotas, a full relay).
  Status CheckAllocate(const std::string& player, int maxConnections, const std::string& address) const;
  // An id no allocation here has.
  std::uint32_t FreshId();
  // Host only. A join code made here.
  Status JoinCode(const std::string& player, std::uint32_t allocationId, std::string& out);
  // Host only: the allocation's join code so far (empty: none yet).
  Status CodeOf(const std::string& player, std::uint32_t allocationId, std::string& out) const;
  // Host only: gives the allocation `code` (claimed in a shared directory) unless it has one;
  // `out` is the code it has after.
  Status AdoptCode(const std::string& player, std::uint32_t allocationId, const std::string& code, std::string& out);
  // A join code no allocation here has.
  std::string UnusedCode();
  const RelayQuotas& Quotas() const { return quotas_; }
  bool Has(std::uint32_t allocationId) const { return allocations_.count(allocationId) != 0; }
  bool HasCode(const std::string& code) const;
  // Codes are matched without regard to case.
  Status Join(const std::string& player, const std::string& code, double now, RelayGrant& out);
  // Host only: who holds each client connection of the allocation (so the host can tell
  // which signed-in player each of its room's peers is).
  Status Connections(const std::string& player, std::uint32_t allocationId, std::vector<RelayConnection>& out) const;

  void Handle(const Endpoint& from, std::span<const std::uint8_t> datagram, double now, std::vector<Outgoing>& out);
  // Ends allocations whose host went silent and frees seats of silent clients.
  void Tick(double now, std::vector<Outgoing>& out);

  std::size_t AllocationCount() const { return allocations_.size(); }
  // Allocations ended since the last call (kept only once asked for: a shared directory
  // forgets them).
  void RecordEnded(bool on) { recordEnded_ = on; }
  std::vector<std::uint32_t> TakeEnded() { return std::exchange(ended_, {}); }
  const RelayStats& Stats() const { return stats_; }

 private:
  struct Conn {
    bool used = false;
    eng::relay::Key key{};
    std::string player;
    std::optional<Endpoint> endpoint;
    eng::relay::ReplayWindow window;
    std::uint64_t sendSeq = 0;
    double lastSeen = 0;
  };
  struct Allocation {
    std::uint32_t id = 0;
    std::string host;
    std::string address;
    std::string joinCode;
    std::vector<Conn> conns;  // 0: host
    double created = 0;
  };

  void Send(Allocation& a, std::uint16_t conn, eng::relay::Kind kind, std::span<const std::uint8_t> plain,
            std::vector<Outgoing>& out);
  void SendEvent(Allocation& a, eng::relay::EventWhat what, std::uint16_t conn, std::vector<Outgoing>& out);
  void End(Allocation& a, std::vector<Outgoing>& out);

  int maxAllocations_;
  double idleTimeout_;
  RandomBytes random_;
  RelayQuotas quotas_;
  std::map<std::string, std::size_t> byHost_, byAddress_;
  std::map<std::uint32_t, Allocation> allocations_;
  std::map<std::string, std::uint32_t> byCode_;
  RelayStats stats_;
  bool recordEnded_ = false;
  std::vector<std::uint32_t> ended_;
};

}  // namespace roomd
