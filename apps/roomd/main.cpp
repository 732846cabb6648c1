// roomd: the game's lobby, relay and anonymous sign-in service.
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/HttpApi.h"
#include "apps/roomd/LobbyService.h"
#include "apps/roomd/Options.h"
#include "apps/roomd/RelayServer.h"
#include "apps/roomd/RelayService.h"
#include "apps/roomd/VersionRoute.h"

namespace {
httplib::Server* gServer = nullptr;
void OnSignal(int) {
  if (gServer) gServer->stop();
}
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

int main(int argc, char** argv) {
  roomd::Options opt;
  std::string error;
  if (!roomd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    std::fprintf(stderr, "roomd: %s\n%s", error.c_str(), roomd::Usage().c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(roomd::Usage().c_str(), stdout);
    return 0;
  }
  if (sodium_init() < 0) {
    std::fprintf(stderr, "roomd: libsodium could not start\n");
    return 1;
  }
  std::vector<unsigned char> secret;
  if (!opt.secretFile.empty()) {
    if (!roomd::LoadSecret(opt.secretFile, secret, error)) {
      std::fprintf(stderr, "roomd: %s\n", error.c_str());
      return 1;
    }
  } else {
    secret.resize(32);
    randombytes_buf(secret.data(), secret.size());
    std::fprintf(stderr, "roomd: no --secret-file: player ids last only this run\n");
  }

  roomd::Accounts accounts(secret);
  roomd::LobbyService lobbies(std::make_unique<roomd::MemoryLobbyStore>(), opt.limits, Now,
                              [](unsigned char* p, std::size_t n) { randombytes_buf(p, n); });
  std::mutex lock, relayLock;
  roomd::RelayService relay(opt.maxAllocations, opt.relayIdleTimeout,
                            [](unsigned char* p, std::size_t n) { randombytes_buf(p, n); });
  roomd::RelayServer relayServer(relay, relayLock);
  if (!relayServer.Start(opt.bind, opt.relayPort, error)) {
    std::fprintf(stderr, "roomd: %s\n", error.c_str());
    return 1;
  }
  const int relayPort = relayServer.Port();
  httplib::Server server;
  roomd::InstallLobbyRoutes(server, lobbies, accounts, lock);
  roomd::InstallRelayRoutes(server, relay, accounts, relayLock, opt.bind, relayPort);
  roomd::InstallVersionRoute(server, opt.latestVersion);
  gServer = &server;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  int port = opt.httpPort;
  if (port == 0) {
    port = server.bind_to_any_port(opt.bind.c_str());
    if (port < 0) {
      std::fprintf(stderr, "roomd: cannot listen on %s\n", opt.bind.c_str());
      return 1;
    }
  } else if (!server.bind_to_port(opt.bind.c_str(), port)) {
    std::fprintf(stderr, "roomd: cannot listen on %s:%d\n", opt.bind.c_str(), port);
    return 1;
  }
  std::printf("roomd: lobby on http://%s:%d, relay on udp %s:%d\n", opt.bind.c_str(), port, opt.bind.c_str(),
              relayPort);
  std::fflush(stdout);

  std::atomic<bool> stopping{false};
  std::thread sweeper([&] {
    int ticks = 0;
    while (!stopping) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (++ticks % 10) continue;
      std::lock_guard g(lock);
      lobbies.Expire(true);
    }
  });
  server.listen_after_bind();
  stopping = true;
  sweeper.join();
  relayServer.Stop();
  std::printf("roomd: stopped\n");
  return 0;
}
