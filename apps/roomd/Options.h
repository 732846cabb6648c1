#pragma once
// roomd's command line.
#include <string>
#include <vector>

#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/HttpFront.h"
#include "apps/roomd/LobbyService.h"
#include "apps/roomd/RedisClient.h"
#include "apps/roomd/RelayService.h"

namespace roomd {

struct Options {
  std::string bind = "127.0.0.1";
  int httpPort = 7770;
  int relayPort = 7771;
  // Where clients are told to reach the relay; empty: the bind address (refused when that
  // is a wildcard such as 0.0.0.0, which no client can reach).
  std::string publicAddress;
  std::string tlsCert, tlsKey;  // both or neither: TLS for the lobby and sign-in API
  bool allowPlainHttp = false;  // serve clear text on an address other than loopback
  std::string secretFile;  // account secret; a random one (ids change per run) when empty
  LobbyLimits limits;
  int maxAllocations = 1000;
  double relayIdleTimeout = 30;  // seconds without traffic from a host before its allocation ends
  RelayQuotas relayQuotas;
  ApiLimits api;
  FrontOptions front;  // its bind, port and TLS files are filled in from the above
  // Several instances sharing one lobby list and relay directory through Redis; off: this
  // instance alone, everything in memory.
  bool redis = false;
  RedisEndpoint redisEndpoint;
  std::string redisPasswordFile;  // read at start; the password is never printed
  std::string redisPrefix = "roomd:";
  double statsEvery = 0;  // seconds between statistics lines on stdout (0: none)
  std::string latestVersion = "1";  // served at GET /v1/version: decimal digits, normalised
  bool help = false;

  bool Tls() const { return !tlsCert.empty(); }
  // The relay address handed to clients.
  const std::string& RelayAddress() const { return publicAddress.empty() ? bind : publicAddress; }
};

// Parses argv and checks the flags together; on a bad flag returns false with a message in
// `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();
// Reads the secret file (at least 32 bytes); false with a message when it cannot.
bool LoadSecret(const std::string& path, std::vector<unsigned char>& out, std::string& error);
// Reads the Redis password: the file's first line.
bool LoadRedisPassword(const std::string& path, std::string& out, std::string& error);
// Whether `address` (numeric IPv4) is a loopback address.
bool IsLoopback(const std::string& address);

}  // namespace roomd
