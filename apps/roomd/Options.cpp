/*
 * Turns the command line into a checked Options value and reads the two files it can name.
 * ParseOptions takes the flags in order, each value tested by a helper or a short check in place.
 * The rules that join several flags run after the last flag, so the order of the flags does not
 * matter to them. Last, the listening settings are copied into `front`. ParseOptions keeps just
 * the paths of the secret and password files; LoadSecret and LoadRedisPassword open them, so they
 * are called once parsing has succeeded. A refusal is a false return with a message in `error`.
 */
#include "apps/roomd/Options.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace roomd {
namespace {
// Parses the whole text as one number within [lo, hi] and leaves `out` alone on failure.
// from_chars skips no blanks and takes no plus sign, so "", " 80", "+80" and "80x" are all
// refused. T is deduced from `out` and both bounds, so their types must match exactly; hence
// std::size_t{1} at the calls below.
template <typename T>
bool Num(const std::string& s, T& out, T lo, T hi) {
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The range is written as a negated "inside" test because from_chars reads "nan" for a double:
  // it compares false with both bounds, so this form refuses it, where `v < lo || v > hi` would
  // let it in.
  if (ec != std::errc() || p != s.data() + s.size() || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// inet_pton wants all four decimal parts, so "127.1" and "localhost" are both refused.
bool IsIpv4(const std::string& s) {
  in_addr a{};
  return ::inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// A host name or IPv4 address a client can resolve (the relay speaks IPv4).
bool IsReachableHost(const std::string& s) {
  // 253 characters is the longest a DNS name can be in text form. Refusing the empty text here
  // also makes the front() calls below valid.
  if (s.empty() || s.size() > 253) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
      return false;
  // The wildcard is made of allowed characters, so it has to be refused by value. A colon has
  // already failed the loop, which rules out "host:port" and IPv6 addresses.
  return s != "0.0.0.0" && s.front() != '-' && s.front() != '.';
}
}  // namespace

bool IsLoopback(const std::string& address) {
  in_addr a{};
  return ::inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The defaults and limits in this text are typed by hand, not taken from Options or the checks in
// ParseOptions, so a change there needs the same change here.
std::string Usage() {
  return "usage: roomd [flags]\n"
         "  Lobby, relay and anonymous sign-in service of the game.\n"
         "  --bind ADDR                IPv4 address to listen on (default 127.0.0.1)\n"
         "  --http-port N              lobby and sign-in port (default 7770)\n"
         "  --relay-port N             relay UDP port (default 7771)\n"
         "  --public-address HOST      the relay's address as clients reach it (default: the bind\n"
         "                             address; required when binding to 0.0.0.0)\n"
         "  --tls-cert FILE            TLS certificate chain (PEM) for the lobby and sign-in API\n"
         "  --tls-key FILE             its private key (PEM); both or neither\n"
         "  --allow-plain-http         serve unencrypted HTTP on an address other than loopback\n"
         "                             (tokens and relay keys then cross the network in clear)\n"
         "  --secret-file PATH         account secret (>= 32 bytes); without it ids last one run\n"
         "  --latest-version N         newest game version, served at GET /v1/version (default 1)\n"
         "Several instances (one lobby list, rooms on any instance's relay):\n"
         "  --redis HOST:PORT          share lobbies and relay allocations through this Redis\n"
         "                             (default: none, all in this process's memory); every\n"
         "                             instance needs the same --secret-file\n"
         "  --redis-password-file PATH the Redis password (AUTH), read at start, never printed\n"
         "  --redis-prefix TEXT        start of every key roomd writes (default roomd:)\n"
         "  --stats S                  print the relay's and the lobbies' counters every S seconds\n"
         "Lobbies and relay:\n"
         "  --lobby-timeout S          seconds without a heartbeat before a lobby expires (default 60)\n"
         "  --max-lobbies N            lobbies held at most (default 10000)\n"
         "  --max-page N               largest page of a query (default 100)\n"
         "  --max-allocations N        relay allocations at most (default 1000)\n"
         "  --relay-idle S             seconds of host silence before its allocation ends (default 30)\n"
         "Quotas (over them the answer is 429 with the error's name; with --redis the lobby and\n"
         "allocation quotas count every instance, the rates each instance alone):\n"
         "  --lobbies-per-player N     lobbies one player hosts at once (default 3)\n"
         "  --lobbies-per-address N    lobbies hosted from one address (default 50)\n"
         "  --allocations-per-player N relay allocations one player holds at once (default 3)\n"
         "  --allocations-per-address N  relay allocations made from one address (default 50)\n"
         "  --signins-per-address N    sign-ins from one address a minute (default 120)\n"
         "  --requests-per-player N    requests of one player a second, bursts of 2N (default 10)\n"
         "  --requests-per-address N   requests from one address a second, bursts of 2N (default 100)\n"
         "Connections (an IPv6 address counts by its /64):\n"
         "  --max-connections N        open connections at most (default 2048)\n"
         "  --connections-per-address N  open connections from one address (default 32)\n"
         "  --http-workers N           threads that run requests (default 4)\n"
         "  --request-timeout S        seconds for a request (or a TLS handshake) to arrive whole,\n"
         "                             counted from its first byte (default 10)\n"
         "  --idle-timeout S           seconds a kept-alive connection may stay silent (default 30)\n"
         "  --write-timeout S          seconds a client has to take its answer (default 10)\n"
         "Fixed limits: a request's head at most 16 KiB (431), its body at most 64 KiB (413),\n"
         "  JSON nested at most 16 deep (400); 1000 requests a connection; lobby names 1 to 64\n"
         "  bytes, 16 data fields of 32-byte keys and 512-byte values, pages of at most --max-page.\n"
         "  --help                     this text\n";
}

// `args` must not hold the program name, since element 0 is already read as a flag. `o` is written
// as the flags are read, so after a false return it may be half filled and should not be used.
// When a flag is repeated, the last one wins.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help is just noted: the flags after it are still parsed and checked, and printing the text
    // is left to the caller.
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--allow-plain-http") {
      o.allowPlainHttp = true;
      continue;
    }
    // The flags without a value were handled above, so whatever gets here needs one more argument.
    if (i + 1 >= args.size()) {
      error = "missing value for " + a;
      return false;
    }
    // Moves `i` onto the value, so the loop's own step then lands on the next flag. The value is
    // taken as it stands, even when it starts with "--".
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--bind") {
      // The branches may store a value before `ok` is looked at, because the shared check after
      // the chain ends the parse on a bad one.
      ok = IsIpv4(v);
      o.bind = v;
    }
    else if (a == "--http-port") ok = Num(v, o.httpPort, 0, 65535);
    else if (a == "--relay-port") ok = Num(v, o.relayPort, 0, 65535);
    else if (a == "--public-address") {
      ok = IsReachableHost(v);
      o.publicAddress = v;
    } else if (a == "--tls-cert" || a == "--tls-key") {
      ok = !v.empty();
      (a == "--tls-cert" ? o.tlsCert : o.tlsKey) = v;
    }
    else if (a == "--secret-file") o.secretFile = v;
    else if (a == "--redis") {
      // Fills in just the host and port, leaving the endpoint's other fields as they were.
      ok = ParseRedisEndpoint(v, o.redisEndpoint);
      o.redis = ok;
    } else if (a == "--redis-password-file") {
      ok = !v.empty();
      o.redisPasswordFile = v;
    } else if (a == "--redis-prefix") {
      // One to 64 bytes without blanks or line breaks.
      ok = !v.empty() && v.size() <= 64 && v.find_first_of(" \t\r\n") == std::string::npos;
      o.redisPrefix = v;
    } else if (a == "--stats") ok = Num(v, o.statsEvery, 0.1, 86400.0);
    else if (a == "--lobby-timeout") ok = Num(v, o.limits.heartbeatTimeout, 1.0, 86400.0);
    else if (a == "--max-lobbies") ok = Num(v, o.limits.maxLobbies, std::size_t{1}, std::size_t{10000000});
    else if (a == "--max-page") ok = Num(v, o.limits.maxPageSize, std::size_t{1}, std::size_t{1000});
    else if (a == "--max-allocations") ok = Num(v, o.maxAllocations, 1, 1000000);
    else if (a == "--relay-idle") ok = Num(v, o.relayIdleTimeout, 1.0, 86400.0);
    else if (a == "--lobbies-per-player") ok = Num(v, o.limits.lobbiesPerPlayer, std::size_t{1}, std::size_t{10000000});
    else if (a == "--lobbies-per-address") ok = Num(v, o.limits.lobbiesPerAddress, std::size_t{1}, std::size_t{10000000});
    else if (a == "--allocations-per-player") ok = Num(v, o.relayQuotas.perPlayer, std::size_t{1}, std::size_t{1000000});
    else if (a == "--allocations-per-address") ok = Num(v, o.relayQuotas.perAddress, std::size_t{1}, std::size_t{1000000});
    else if (a == "--signins-per-address") ok = Num(v, o.api.signInsPerAddress, 1.0, 1e7);
    else if (a == "--requests-per-player") ok = Num(v, o.api.requestsPerPlayer, 0.1, 1e7);
    else if (a == "--requests-per-address") ok = Num(v, o.api.requestsPerAddress, 0.1, 1e7);
    else if (a == "--max-connections") ok = Num(v, o.front.maxConnections, std::size_t{1}, std::size_t{1000000});
    else if (a == "--connections-per-address") ok = Num(v, o.front.maxConnectionsPerAddress, std::size_t{1}, std::size_t{1000000});
    else if (a == "--http-workers") ok = Num(v, o.front.workers, 1, 256);
    else if (a == "--request-timeout") ok = Num(v, o.front.requestTimeout, 0.1, 3600.0);
    else if (a == "--idle-timeout") ok = Num(v, o.front.idleTimeout, 0.1, 3600.0);
    else if (a == "--write-timeout") ok = Num(v, o.front.writeTimeout, 0.1, 3600.0);
    else if (a == "--latest-version") {
      // The game reads the body as a 32-bit whole number: serve nothing it cannot parse.
      int version = 0;
      ok = Num(v, version, 0, 2147483647);
      // Printed back from the number rather than copied from the argument, so "007" is served as
      // "7".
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
  // Waits until all flags are read, as --max-page may lower the maximum below the default page
  // size: with --max-page 5, a default above 5 becomes 5.
  if (o.limits.defaultPageSize > o.limits.maxPageSize) o.limits.defaultPageSize = o.limits.maxPageSize;
  // True when exactly one of the two is set.
  if (o.tlsCert.empty() != o.tlsKey.empty()) {
    error = "--tls-cert and --tls-key go together";
    return false;
  }
  if (o.redis && o.secretFile.empty()) {
    error = "--redis needs --secret-file (the same file on every instance, so any instance signs anyone in)";
    return false;
  }
  if (!o.redis && !o.redisPasswordFile.empty()) {
    error = "--redis-password-file goes with --redis";
    return false;
  }
  // With no public address, RelayAddress() falls back to the bind address, and clients would be
  // told to connect to 0.0.0.0.
  if (o.publicAddress.empty() && o.bind == "0.0.0.0") {
    error = "listening on 0.0.0.0: give --public-address HOST, the address clients reach the relay at";
    return false;
  }
  // Tls() looks at the certificate alone, which is enough here because the pair was checked above.
  if (!o.Tls() && !IsLoopback(o.bind) && !o.allowPlainHttp) {
    error = "listening on " + o.bind +
            " without TLS: give --tls-cert and --tls-key (or --allow-plain-http to send tokens in clear)";
    return false;
  }
  // These are copies made once all checks have passed; changing `bind` or `httpPort` later does
  // not reach `front`. The body limit has no flag: 64 * 1024 is the 64 KiB that Usage states.
  o.front.bind = o.bind;
  o.front.port = o.httpPort;
  o.front.tlsCertFile = o.tlsCert;
  o.front.tlsKeyFile = o.tlsKey;
  o.front.maxBodyBytes = 64 * 1024;
  return true;
}

bool LoadRedisPassword(const std::string& path, std::string& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the Redis password file " + path;
    return false;
  }
  // Reads up to the first line break, which is dropped; later lines are ignored.
  std::getline(f, out);
  // The file is opened as binary, so one with CRLF line ends leaves a '\r' here that would
  // otherwise become part of the password. Other blanks are kept.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  // Also met when the first line is blank and text follows. An empty password must not pass, since
  // RedisClient::Connect takes it to mean that no AUTH is needed.
  if (out.empty()) {
    error = "the Redis password file " + path + " is empty";
    return false;
  }
  return true;
}

bool LoadSecret(const std::string& path, std::vector<unsigned char>& out, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read the secret file " + path;
    return false;
  }
  // Takes every byte as it is, blanks included, replacing what `out` held. A final line break is
  // part of the secret, so two files that differ just by it hold different secrets.
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (out.size() < 32) {
    error = "the secret file " + path + " holds fewer than 32 bytes";
    return false;
  }
  return true;
}

}  // namespace roomd
