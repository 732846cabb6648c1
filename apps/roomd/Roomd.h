#pragma once
// One roomd as the program runs it: accounts, lobbies, the relay, the routes and the HTTP(S)
// front, wired together. Tests, benchmarks and fuzz targets make the same one: Handle runs a
// request through the routes without any socket.
//
//   roomd::Roomd service(options, secret);
//   if (!service.Start(error)) ...;   // binds the relay and the lobby port
//   service.Run();                    // until Stop()
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/roomd/Options.h"

namespace roomd {

class Accounts;
class HttpFront;
class LobbyService;
class RelayDirectory;
class RelayRoutes;
class RelayServer;
class RelayService;
class Router;
struct ApiContext;
struct PeerAddress;

class Roomd {
 public:
  using Clock = std::function<double()>;
  // `secret`: the account secret (at least 32 bytes). `clock`: seconds, steady.
  Roomd(Options options, std::vector<unsigned char> secret, Clock clock = {});
  ~Roomd();
  Roomd(const Roomd&) = delete;
  Roomd& operator=(const Roomd&) = delete;

  // Binds the relay and the lobby port; false with a message.
  bool Start(std::string& error);
  // Serves until Stop() (the expiry sweep runs beside it).
  void Run();
  // Start, then Run on a thread of its own (tests).
  bool StartInBackground(std::string& error);
  // Safe from any thread and from a signal handler.
  void Stop();

  int HttpPort() const;
  int RelayPort() const;
  bool Tls() const;
  // This instance's name among those sharing one Redis (empty without --redis).
  const std::string& Instance() const { return instance_; }
  // One line of counters (the relay's datagrams, allocations, lobbies).
  std::string StatsLine();
  const Options& GetOptions() const { return options_; }

  // One whole request through the routes, as if it came from `ip`.
  std::string Handle(const std::string& request, const std::string& ip = "127.0.0.1");
  LobbyService& Lobbies() { return *lobbies_; }
  RelayService& Relay() { return *relay_; }
  HttpFront& Front() { return *front_; }
  std::mutex& LobbyLock() { return lock_; }

 private:
  Options options_;
  Clock clock_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<ApiContext> api_;
  std::unique_ptr<LobbyService> lobbies_;
  std::unique_ptr<RelayService> relay_;
  std::unique_ptr<RelayServer> relayServer_;
  std::unique_ptr<RelayRoutes> relayRoutes_;
  std::unique_ptr<RelayDirectory> directory_;
  std::string instance_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<HttpFront> front_;
  std::mutex lock_, relayLock_;
  int relayPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread background_;
};

}  // namespace roomd
