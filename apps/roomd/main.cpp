// roomd: the game's lobby, relay and anonymous sign-in service.
#include <sodium.h>

#include <csignal>
#include <cstdio>

#include "apps/roomd/HttpFront.h"
#include "apps/roomd/Options.h"
#include "apps/roomd/Roomd.h"

namespace {
// A signal handler gets no context argument, so the service has to be reachable through a global.
// It stays null until Start has succeeded.
roomd::Roomd* gRoomd = nullptr;
void OnSignal(int) {
  if (gRoomd) gRoomd->Stop();
}
}  // namespace

int main(int argc, char** argv) {
  roomd::Options opt;
  std::string error;
  if (!roomd::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), opt, error)) {
    std::fprintf(stderr, "roomd: %s\n%s", error.c_str(), roomd::Usage().c_str());
    return 2;
  }
  // Answered before libsodium, the secret or Redis are touched, so help works on a machine where
  // none of them is set up. Exit status is 2 for bad arguments and 1 for a failed start.
  if (opt.help) {
    std::fputs(roomd::Usage().c_str(), stdout);
    return 0;
  }
  // Returns 1 when the library is already initialised, so only a negative value is a failure. It
  // must come before the random secret below.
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

  // The password has to be in opt before the service is built, because Roomd takes its own copy of
  // the options.
  if (!opt.redisPasswordFile.empty() &&
      !roomd::LoadRedisPassword(opt.redisPasswordFile, opt.redisEndpoint.password, error)) {
    std::fprintf(stderr, "roomd: %s\n", error.c_str());
    return 1;
  }

  roomd::Roomd service(opt, std::move(secret));
  if (!service.Start(error)) {
    std::fprintf(stderr, "roomd: %s\n", error.c_str());
    return 1;
  }
  // Set before the handlers are installed, so a signal that reaches OnSignal finds the service.
  gRoomd = &service;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  std::printf("roomd: lobby on %s://%s:%d, relay on udp %s:%d", service.Tls() ? "https" : "http", opt.bind.c_str(),
              service.HttpPort(), opt.bind.c_str(), service.RelayPort());
  if (opt.RelayAddress() != opt.bind) std::printf(" (clients reach it at %s)", opt.RelayAddress().c_str());
  if (opt.redis)
    std::printf(" - instance %s sharing redis %s:%d", service.Instance().c_str(), opt.redisEndpoint.host.c_str(),
                opt.redisEndpoint.port);
  if (!service.Tls())
    std::printf(roomd::IsLoopback(opt.bind) ? " - plain HTTP, fit for this machine only"
                                            : " - plain HTTP: tokens and relay keys cross the network in clear");
  std::printf("\n");
  // Run blocks from here on, and output to a pipe or file is buffered, so without the flush the
  // ports would not show until much later.
  std::fflush(stdout);

  // Returns after a signal has called Stop; the front still exists then, so its totals can be
  // read.
  service.Run();
  const roomd::FrontStats s = service.Front().Stats();
  std::printf("roomd: stopped after %llu requests (%llu connections refused over a cap, %llu timed out)\n",
              static_cast<unsigned long long>(s.requests), static_cast<unsigned long long>(s.refusedOverCap),
              static_cast<unsigned long long>(s.timedOut));
  return 0;
}
