#include "apps/roomd/Options.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace roomd {
namespace {
template <typename T>
bool Num(const std::string& s, T& out, T lo, T hi) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}
}  // namespace

std::string Usage() {
  return "usage: roomd [flags]\n"
         "  Lobby, relay and anonymous sign-in service of the game.\n"
         "  --bind ADDR            address to listen on (default 127.0.0.1)\n"
         "  --http-port N          lobby and sign-in HTTP port (default 7770)\n"
         "  --relay-port N         relay UDP port (default 7771)\n"
         "  --secret-file PATH     account secret (>= 32 bytes); without it ids last one run\n"
         "  --lobby-timeout S      seconds without a heartbeat before a lobby expires (default 60)\n"
         "  --max-lobbies N        lobbies held at most (default 10000)\n"
         "  --max-page N           largest page of a query (default 100)\n"
         "  --max-allocations N    relay allocations at most (default 1000)\n"
         "  --relay-idle S         seconds of host silence before its allocation ends (default 30)\n"
         "  --latest-version N     newest game version, served at GET /v1/version (default 1)\n"
         "  --help                 this text\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = "missing value for " + a;
      return false;
    }
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--bind") o.bind = v;
    else if (a == "--http-port") ok = Num(v, o.httpPort, 0, 65535);
    else if (a == "--relay-port") ok = Num(v, o.relayPort, 0, 65535);
    else if (a == "--secret-file") o.secretFile = v;
    else if (a == "--lobby-timeout") ok = Num(v, o.limits.heartbeatTimeout, 1.0, 86400.0);
    else if (a == "--max-lobbies") ok = Num(v, o.limits.maxLobbies, std::size_t{1}, std::size_t{10000000});
    else if (a == "--max-page") ok = Num(v, o.limits.maxPageSize, std::size_t{1}, std::size_t{1000});
    else if (a == "--max-allocations") ok = Num(v, o.maxAllocations, 1, 1000000);
    else if (a == "--relay-idle") ok = Num(v, o.relayIdleTimeout, 1.0, 86400.0);
    else if (a == "--latest-version") {
      // The game reads the body as a 32-bit whole number: serve nothing it cannot parse.
      int version = 0;
      ok = Num(v, version, 0, 2147483647);
      if (ok) o.latestVersion = std::to_string(version);
    }
    else {
      error = "unknown flag " + a;
      return false;
    }
    if (!ok) {
      error = "bad value for " + a + ": " + v;
      return false;
    }
  }
  if (o.limits.defaultPageSize > o.limits.maxPageSize) o.limits.defaultPageSize = o.limits.maxPageSize;
  return true;
}

bool LoadSecret(const std::string& path, std::vector<unsigned char>& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the secret file " + path;
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (out.size() < 32) {
    error = "the secret file " + path + " holds fewer than 32 bytes";
    return false;
  }
  return true;
}

}  // namespace roomd
