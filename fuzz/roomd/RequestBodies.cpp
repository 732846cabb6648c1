// Fuzzes every roomd endpoint's request body (and the ids in its path) through the real
// routes, with no socket: whatever arrives, the answer is a 2xx with JSON or a 4xx with our
// own {"error","code"}; never a 5xx (but a full service's 503) and never a library's text.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/roomd/Roomd.h"

namespace {

// Uses abort rather than assert, so a broken expectation stops the run even in a build that
// defines NDEBUG.
void Check(bool condition) {
  if (!condition) std::abort();
}

struct Service {
  std::unique_ptr<roomd::Roomd> roomd;
  std::string token, lobby, allocation;
  // Inputs served since the last Renew, empty ones included.
  int uses = 0;

  // Content-Length is always the body's true size, so arbitrary bytes, even a blank line, stay
  // inside the body. An empty token leaves the Authorization header out.
  static std::string Request(const std::string& method, const std::string& path, const std::string& token,
                             const std::string& body) {
    std::string r = method + " " + path + " HTTP/1.1\r\nHost: f\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  static std::pair<int, std::string> Answer(const std::string& raw) {
    const auto end = raw.find("\r\n\r\n");
    // The status is the three digits at offset 9, right after "HTTP/1.1 ", hence at least 12
    // characters. Anything shorter, or without a blank line, becomes status 0, which the caller's
    // range check rejects.
    if (raw.size() < 12 || end == std::string::npos) return {0, {}};
    return {std::atoi(raw.substr(9, 3).c_str()), raw.substr(end + 4)};
  }
  std::pair<int, std::string> Call(const std::string& method, const std::string& path, const std::string& body) {
    return Answer(roomd->Handle(Request(method, path, token, body)));
  }

  // A fresh service now and then, so quotas and capacity never decide the answers.
  void Renew() {
    roomd::Options o;
    std::string error;
    roomd::ParseOptions({"--requests-per-player", "1e6", "--requests-per-address", "1e6", "--signins-per-address", "1e6",
                         "--lobbies-per-player", "100000", "--lobbies-per-address", "100000",
                         "--allocations-per-player", "100000", "--allocations-per-address", "100000"},
                        o, error);
    // A fixed key and a clock stuck at 1000 keep time and key from varying between runs.
    roomd = std::make_unique<roomd::Roomd>(o, std::vector<unsigned char>(32, 3), [] { return 1000.0; });
    // The old token belongs to the service just replaced, so the sign-in below must go out without
    // it. The two creations after it need the new token, and a setup answer that is not the
    // expected JSON throws here.
    token.clear();
    token = nlohmann::json::parse(Call("POST", "/v1/auth/anonymous", "{}").second)["token"];
    lobby = nlohmann::json::parse(Call("POST", "/v1/lobbies", R"({"name":"Sala","maxPlayers":8})").second)["id"];
    allocation = std::to_string(
        nlohmann::json::parse(Call("POST", "/v1/relay/allocations", R"({"maxConnections":8})").second)["allocationId"]
            .get<std::uint32_t>());
    uses = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A negative result is the only failure; 1 means the library was already initialised.
  if (sodium_init() < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Service s;
  // The first input creates the service without counting itself. The next 500 raise uses to 500,
  // and the one after that renews. This must come before the paths below are built, since they
  // embed the current ids.
  if (!s.roomd || ++s.uses > 500) s.Renew();
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string L = "/v1/lobbies/" + s.lobby, A = "/v1/relay/allocations/" + s.allocation;
  struct Endpoint {
    const char* method;
    std::string path;
  };
  const Endpoint endpoints[] = {
      {"POST", "/v1/auth/anonymous"},       {"POST", "/v1/lobbies"},          {"GET", L},
      {"POST", L + "/join"},                {"POST", "/v1/lobbies/join-by-code"}, {"POST", "/v1/lobbies/query"},
      {"POST", L + "/heartbeat"},           {"DELETE", L + "/players/ab"},     {"GET", "/v1/players/me/lobbies"},
      {"POST", "/v1/relay/allocations"},    {"POST", A + "/join-code"},        {"GET", A + "/connections"},
      {"POST", "/v1/relay/join"},           {"GET", "/v1/version"},
  };
  // The first byte picks one of the 14 endpoints and the rest is the body: 16 % 14 = 2 gives GET
  // on the lobby.
  const Endpoint& e = endpoints[data[0] % (sizeof endpoints / sizeof endpoints[0])];
  const auto [status, answer] = s.Call(e.method, e.path, body);
  Check(status >= 200 && (status < 500 || status == 503));
  if (status >= 400) {
    // Parsing without exceptions turns bad JSON into a discarded value, which fails is_object. The
    // contains tests come before the lookups because operator[] on a const object requires the key
    // to exist.
    const auto j = nlohmann::json::parse(answer, nullptr, false);
    Check(j.is_object() && j.contains("error") && j["error"].is_string() && j.contains("code") && j["code"].is_string());
    if (status == 503) Check(j["code"] == "service_full");
  } else if (!answer.empty() && e.path != "/v1/version") {
    Check(!nlohmann::json::parse(answer, nullptr, false).is_discarded());
  }
  return 0;
}
