#pragma once
// What every route of roomd's HTTP API shares: JSON answers and errors of our own (a status,
// a short message and a stable error name, never a library's text), reading a request body,
// the signed-in player behind a request, and the request rates per player and per address.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/roomd/LobbyService.h"
#include "apps/roomd/RateLimiter.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace roomd {

class Accounts;

struct ApiLimits {
  double requestsPerPlayer = 10;   // a second, with bursts of twice that
  double requestsPerAddress = 100;  // a second, with bursts of twice that
  double signInsPerAddress = 120;  // a minute, all at once at most (a host's bots sign in together)
};

struct ApiContext {
  ApiContext(const Accounts& accounts, ApiLimits limits, std::function<double()> clock);
  const Accounts& accounts;
  ApiLimits limits;
  RateLimiter perPlayer, perAddress, signIns;
  std::function<double()> clock;
};

void SendJson(httplib::Response& res, const nlohmann::json& body, int status = 200);
void SendError(httplib::Response& res, int status, const std::string& message, const std::string& error = {});
void SendError(httplib::Response& res, const Status& status);
// The stable name of an error answered with `status` and no name of its own.
std::string ErrorNameOf(int status);

// The quota key of the address the request came from.
std::string AddressOf(const httplib::Request& req);
// The player behind the bearer token, within its request rate; otherwise the error is
// already answered.
std::optional<std::string> Authenticate(const httplib::Request& req, httplib::Response& res, ApiContext& api);
// The body as a JSON object (an empty body is an empty object); otherwise 400 answered.
bool ParseBody(const httplib::Request& req, httplib::Response& res, nlohmann::json& out);
// True when `text`'s arrays and objects nest at most `maxDepth` deep (strings skipped).
bool JsonDepthWithin(const std::string& text, int maxDepth);

// The per-address request rate before any route, and JSON errors for whatever no route
// answers itself (unknown paths, a failure inside a route).
void InstallCommonHandlers(httplib::Server& server, ApiContext& api);

}  // namespace roomd
