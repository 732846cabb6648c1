#pragma once
// roomd's command line.
#include <string>
#include <vector>

#include "apps/roomd/LobbyService.h"

namespace roomd {

struct Options {
  std::string bind = "127.0.0.1";
  int httpPort = 7770;
  int relayPort = 7771;
  std::string secretFile;  // account secret; a random one (ids change per run) when empty
  LobbyLimits limits;
  int maxAllocations = 1000;
  double relayIdleTimeout = 30;  // seconds without traffic from a host before its allocation ends
  std::string latestVersion = "1";  // served at GET /v1/version: decimal digits, normalised
  bool help = false;
};

// Parses argv; on a bad flag returns false with a message in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();
// Reads the secret file (at least 32 bytes); false with a message when it cannot.
bool LoadSecret(const std::string& path, std::vector<unsigned char>& out, std::string& error);

}  // namespace roomd
