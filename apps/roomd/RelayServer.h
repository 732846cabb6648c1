#pragma once
// The relay's UDP socket: receives datagrams, hands them to RelayService, sends what it
// answers, and ticks it for time-outs. Runs on its own thread.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "apps/roomd/RelayService.h"

namespace httplib {
class Server;
}

namespace roomd {

struct ApiContext;

class RelayServer {
 public:
  RelayServer(RelayService& service, std::mutex& lock);
  ~RelayServer();
  // Binds (port 0 picks a free one); false with a message when it cannot.
  bool Start(const std::string& address, int port, std::string& error);
  void Stop();
  int Port() const { return port_; }

 private:
  void Loop();

  RelayService& service_;
  std::mutex& lock_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// POST /v1/relay/allocations {"maxConnections"}  -> {"allocationId","connection","key","relayHost","relayPort"}
// POST /v1/relay/allocations/{id}/join-code      -> {"joinCode"}   (host only)
// GET  /v1/relay/allocations/{id}/connections    -> {"connections":[{"connection","playerId","bound"}]} (host only)
// POST /v1/relay/join {"joinCode"}                -> {"allocationId","connection","key","relayHost","relayPort"}
// Keys are hex; they are secrets of the connection and never logged. `relayHost` is the
// address clients are told to reach the relay at (the public one, never a wildcard).
void InstallRelayRoutes(httplib::Server& server, RelayService& relay, ApiContext& api, std::mutex& lock,
                        const std::string& relayHost, const int& relayPort);

}  // namespace roomd
