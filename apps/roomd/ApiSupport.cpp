/*
 * Checks requests on their way in and shapes JSON answers on their way out. The pre-routing
 * handler first charges the sender's address; a route then calls Authenticate and ParseBody, which
 * write the error answer themselves when they fail, so the route must return at once. ApiContext
 * carries the rate limiters and clock these steps share. The error and exception handlers fill in
 * answers where no route wrote a body.
 */
#include "apps/roomd/ApiSupport.h"

#include <httplib.h>

#include <cstdio>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/HttpFront.h"

namespace roomd {

using nlohmann::json;

namespace {
// The outer object counts as level 1, so sixteen levels pass and a seventeenth is refused.
constexpr int kMaxJsonDepth = 16;

// For the operator's log: what a client sent, without its control characters.
std::string Printable(const std::string& s) {
  std::string out;
  // The cast matters where char is signed: bytes above 0x7F would compare as negative and turn
  // UTF-8 text into question marks. Replacing line breaks keeps one request on one log line.
  for (char c : s.substr(0, 200)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return out;
}
}  // namespace

// Each limiter gets a rate per second and a burst. The sign-in limit is per minute, hence the
// division: 120 becomes 2 a second with a burst of 120.
ApiContext::ApiContext(const Accounts& a, ApiLimits l, std::function<double()> c)
    : accounts(a),
      limits(l),
      perPlayer(l.requestsPerPlayer, 2 * l.requestsPerPlayer),
      perAddress(l.requestsPerAddress, 2 * l.requestsPerAddress),
      signIns(l.signInsPerAddress / 60.0, l.signInsPerAddress),
      clock(std::move(c)) {}

std::string ErrorNameOf(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404: return "not_found";
    case 409: return "conflict";
    case 413: return "too_large";
    case 429: return error_name::kRateLimited;
    case 503: return "unavailable";
    // For example, 500 becomes "unavailable" and 422 becomes "bad_request".
    default: return status >= 500 ? "unavailable" : "bad_request";
  }
}

void SendJson(httplib::Response& res, const json& body, int status) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message, const std::string& error) {
  res.status = status;
  res.set_content(json{{"error", message}, {"code", error.empty() ? ErrorNameOf(status) : error}}.dump(),
                  "application/json");
}

void SendError(httplib::Response& res, const Status& s) { SendError(res, s.code, s.message, s.error); }

std::string AddressOf(const httplib::Request& req) { return HttpFront::QuotaKeyOf(req.remote_addr); }

std::optional<std::string> Authenticate(const httplib::Request& req, httplib::Response& res, ApiContext& api) {
  const std::string h = req.get_header_value("Authorization");
  const std::string bearer = "Bearer ";
  // A missing header reads as an empty string, and compare copes with text shorter than the
  // prefix, so both end in the 401. The match is case-sensitive.
  if (h.compare(0, bearer.size(), bearer) != 0) {
    SendError(res, 401, "sign in first: missing bearer token");
    return std::nullopt;
  }
  auto id = api.accounts.PlayerIdOf(h.substr(bearer.size()));
  if (!id) {
    SendError(res, 401, "invalid token");
    return std::nullopt;
  }
  // Charged after the token is verified, because the quota is kept under the player id; a bad
  // token costs its address, not a player.
  if (!api.perPlayer.Take(*id, api.clock())) {
    SendError(res, 429, "too many requests; slow down", error_name::kRateLimited);
    return std::nullopt;
  }
  return id;
}

// Counts openers without checking that brackets match; the parser does that later. With maxDepth
// 2, {"a":[1]} reaches 2 and passes, while {"a":[[1]]} reaches 3 and fails.
bool JsonDepthWithin(const std::string& text, int maxDepth) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash covers exactly one following character, so \" stays inside the string while
      // \\" ends it.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool ParseBody(const httplib::Request& req, httplib::Response& res, json& out) {
  if (req.body.empty()) {
    out = json::object();
    return true;
  }
  // Must come before the parse, so that deep nesting is refused before a tree is built from it.
  if (!JsonDepthWithin(req.body, kMaxJsonDepth)) {
    SendError(res, 400, "the body nests too deep");
    return false;
  }
  // With exceptions turned off, malformed text yields a discarded value, tested next.
  out = json::parse(req.body, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    SendError(res, 400, "body must be a JSON object");
    return false;
  }
  return true;
}

void InstallCommonHandlers(httplib::Server& server, ApiContext& api) {
  server.set_payload_max_length(64 * 1024);
  server.set_pre_routing_handler([&api](const httplib::Request& req, httplib::Response& res) {
    // Unhandled lets routing go on; Handled ends the request with the 429 below.
    if (api.perAddress.Take(AddressOf(req), api.clock())) return httplib::Server::HandlerResponse::Unhandled;
    SendError(res, 429, "too many requests from your address; slow down", error_name::kRateLimited);
    return httplib::Server::HandlerResponse::Handled;
  });
  // Answers no route gave a body of its own (an unknown path, a malformed request line).
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // A route's own error already has its body; without this test its message would be replaced by
    // the general one.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    SendError(res, res.status, res.status == 404 ? "no such endpoint" : "the request could not be handled");
    return httplib::Server::HandlerResponse::Handled;
  }));
  // A route that fails inside is our fault, but what reaches the client is a short answer
  // of our own; the detail goes to the operator's log.
  server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "roomd: %s %s failed: %s\n", Printable(req.method).c_str(), Printable(req.path).c_str(),
                 what.c_str());
    SendError(res, 400, "the request could not be handled");
  });
}

}  // namespace roomd
