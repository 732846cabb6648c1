/*
 * Maps HTTP routes onto the lobby service and sign-in. A lobby route authenticates the caller,
 * parses and type-checks any body into a request struct, then calls the service under the shared
 * mutex and turns its Status and lobby into JSON. The parse helpers check types and shapes and
 * report the first problem as text for a 400. Handlers keep references to the service, the context
 * and the mutex, so those must outlive the server's use of the routes.
 */
#include "apps/roomd/HttpApi.h"

#include <httplib.h>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/ApiSupport.h"
#include "apps/roomd/LobbyService.h"

namespace roomd {
namespace {

using nlohmann::json;

std::string VisibilityName(Visibility v) { return v == Visibility::Member ? "member" : "public"; }

bool ParseFilter(const json& j, Filter& f, std::string& error) {
  // These checks must come first: reading a missing key from a const json object is undefined, and
  // converting a non-string would throw.
  if (!j.is_object() || !j.contains("field") || !j["field"].is_string() || !j.contains("op") ||
      !j["op"].is_string() || !j.contains("value") || !j["value"].is_string()) {
    error = "each filter needs string fields \"field\", \"op\" and \"value\"";
    return false;
  }
  const std::string field = j["field"], op = j["op"];
  if (field == "availableSlots") f.field = Filter::Field::AvailableSlots;
  else if (field == "name") f.field = Filter::Field::Name;
  else if (field == "maxPlayers") f.field = Filter::Field::MaxPlayers;
  else { error = "unknown filter field"; return false; }
  if (op == "gt") f.op = Filter::Op::Greater;
  else if (op == "ge") f.op = Filter::Op::GreaterOrEqual;
  else if (op == "lt") f.op = Filter::Op::Less;
  else if (op == "le") f.op = Filter::Op::LessOrEqual;
  else if (op == "eq") f.op = Filter::Op::Equal;
  else if (op == "ne") f.op = Filter::Op::NotEqual;
  else if (op == "contains") f.op = Filter::Op::Contains;
  else { error = "unknown filter op"; return false; }
  // The value stays text even for numeric fields: {"field":"maxPlayers","op":"ge","value":"4"}
  // passes, while a bare 4 is refused above.
  f.value = j["value"];
  return true;
}

// The create request's body, every field checked for its type; false with a message.
bool ParseCreate(const json& body, CreateRequest& r, std::string& error) {
  if (!body.contains("name") || !body["name"].is_string()) {
    error = "\"name\" must be a string";
    return false;
  }
  // A number written as 4.0 is a float to the parser and is refused here.
  if (!body.contains("maxPlayers") || !body["maxPlayers"].is_number_integer()) {
    error = "\"maxPlayers\" must be an integer";
    return false;
  }
  r.name = body["name"];
  const json& mp = body["maxPlayers"];
  // Values beyond 100000 either way become -1 instead of being cut to an int, where 4294967300
  // would turn into 4. Unsigned numbers are tested in their own type because a huge one read as
  // long long could come out negative. Smaller negatives pass through unchanged, so -5 reaches the
  // service as -5.
  if (mp.is_number_unsigned())
    r.maxPlayers = mp.get<std::uint64_t>() > 100000 ? -1 : static_cast<int>(mp.get<std::uint64_t>());
  else
    r.maxPlayers = mp.get<long long>() < -100000 || mp.get<long long>() > 100000 ? -1 : static_cast<int>(mp.get<long long>());
  // Optional: when absent, the default in CreateRequest stands.
  if (body.contains("isPrivate")) {
    if (!body["isPrivate"].is_boolean()) {
      error = "\"isPrivate\" must be true or false";
      return false;
    }
    r.isPrivate = body["isPrivate"];
  }
  if (body.contains("data")) {
    if (!body["data"].is_object()) {
      error = "\"data\" must be an object";
      return false;
    }
    // An entry looks like {"map":{"value":"x","visibility":"member"}}. Fields are stored as the
    // loop goes, so a failure can leave the request half filled; the caller drops it then.
    for (auto& [k, v] : body["data"].items()) {
      if (!v.is_object() || !v.contains("value") || !v["value"].is_string()) {
        error = "each data field needs a string \"value\"";
        return false;
      }
      // A field that names no visibility is public, so a client must ask for "member" explicitly.
      std::string vis = "public";
      if (v.contains("visibility")) {
        if (!v["visibility"].is_string()) {
          error = "visibility is \"public\" or \"member\"";
          return false;
        }
        vis = v["visibility"];
      }
      if (vis != "public" && vis != "member") {
        error = "visibility is \"public\" or \"member\"";
        return false;
      }
      r.data[k] = {v["value"], vis == "member" ? Visibility::Member : Visibility::Public};
    }
  }
  return true;
}

bool ParseQuery(const json& body, QueryRequest& q, std::string& error) {
  if (body.contains("filters")) {
    // The cap bounds how many filters one query can hand to the service.
    if (!body["filters"].is_array() || body["filters"].size() > 8) {
      error = "\"filters\" must be an array of at most 8";
      return false;
    }
    for (auto& jf : body["filters"]) {
      Filter f;
      // ParseFilter has set the message already; it goes to the client unchanged.
      if (!ParseFilter(jf, f, error)) return false;
      q.filters.push_back(f);
    }
  }
  if (body.contains("count")) {
    const json& c = body["count"];
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each
    // kind is compared in its own type. Both 0 and -3 are refused, while a value above the signed
    // range still counts as positive.
    if (!c.is_number_integer() || (!c.is_number_unsigned() && c.get<long long>() < 1) ||
        (c.is_number_unsigned() && c.get<std::uint64_t>() < 1)) {
      error = "\"count\" must be a positive integer";
      return false;
    }
    const std::uint64_t n = c.is_number_unsigned() ? c.get<std::uint64_t>() : static_cast<std::uint64_t>(c.get<long long>());
    // Clamping to 1048576 before the cast keeps the conversion exact even where size_t is 32 bits
    // wide.
    q.count = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 20));
  }
  if (body.contains("continuationToken")) {
    if (!body["continuationToken"].is_string()) {
      error = "\"continuationToken\" must be a string";
      return false;
    }
    q.continuationToken = body["continuationToken"];
  }
  return true;
}

}  // namespace

// Hides nothing by itself: it prints the lobby it is given. Single-lobby answers pass it ViewFor's
// result for the player, and the query route passes the lobbies as Query returned them.
json LobbyToJson(const Lobby& l) {
  // Starting from an explicit object and array makes an empty lobby print {} and [] instead of
  // null.
  json data = json::object();
  for (auto& [k, v] : l.data) data[k] = {{"value", v.value}, {"visibility", VisibilityName(v.visibility)}};
  json players = json::array();
  for (auto& m : l.members) players.push_back({{"id", m.playerId}});
  json j = {{"id", l.id},
            {"name", l.name},
            {"maxPlayers", l.maxPlayers},
            {"isPrivate", l.isPrivate},
            {"playerCount", l.members.size()},
            {"availableSlots", l.AvailableSlots()},
            {"players", players},
            {"data", data},
            {"created", l.createdSeq}};
  if (!l.code.empty()) j["code"] = l.code;
  // A lobby whose first member has a blank id is printed without hostId, so blanked player ids do
  // not leave the host's id showing.
  if (!l.members.empty() && !l.members.front().playerId.empty()) j["hostId"] = l.hostId;
  return j;
}

void InstallLobbyRoutes(httplib::Server& server, LobbyService& lobbies, ApiContext& api, std::mutex& lock) {
  InstallCommonHandlers(server, api);

  server.Post("/v1/auth/anonymous", [&](const httplib::Request& req, httplib::Response& res) {
    // This quota comes on top of the general address rate and is charged before the body is read,
    // so a refused sign-in costs no parsing.
    if (!api.signIns.Take(AddressOf(req), api.clock()))
      return SendError(res, 429, "too many sign-ins from your address; try again in a minute", error_name::kSignInQuota);
    json body;
    if (!ParseBody(req, res, body)) return;
    std::string token;
    if (body.contains("token")) {
      if (!body["token"].is_string()) return SendError(res, 400, "\"token\" must be a string");
      token = body["token"];
    }
    // An absent or empty token means a new device. A device that sends its token gets the same one
    // back; a malformed one gets 401 instead of a fresh identity.
    if (token.empty()) token = api.accounts.NewToken();
    auto id = api.accounts.PlayerIdOf(token);
    if (!id) return SendError(res, 401, "invalid token");
    SendJson(res, {{"playerId", *id}, {"token", token}});
  });

  // One ending for the single-lobby routes: the error when the status is not Ok, the player's view
  // of the lobby when there is one, or 204 without a body when l is null. The lobby is read after
  // the status check, so a failed call may leave it unfilled.
  auto reply = [](httplib::Response& res, const Status& s, const Lobby* l, const std::string& player) {
    if (!s.Ok()) return SendError(res, s);
    if (l) return SendJson(res, LobbyToJson(LobbyService::ViewFor(*l, player)));
    res.status = 204;
  };

  server.Post("/v1/lobbies", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    CreateRequest r;
    std::string error;
    if (!ParseCreate(body, r, error)) return SendError(res, 400, error);
    // Taken from the connection, not from the body, so a client cannot choose the address its
    // lobby is counted under.
    r.address = AddressOf(req);
    // Locked after authentication and parsing, so a large body does not hold up other routes.
    std::lock_guard g(lock);
    Lobby l;
    Status s = lobbies.Create(*player, r, l);
    reply(res, s, &l, *player);
  });

  // The pattern takes 1 to 64 lowercase hex digits. Anything else, such as an uppercase id,
  // matches no route and gets the general 404.
  server.Get(R"(/v1/lobbies/([0-9a-f]{1,64}))", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::lock_guard g(lock);
    Lobby l;
    // Get fills l while the arguments are evaluated; &l is just its address, so the order of
    // evaluation does not matter.
    reply(res, lobbies.Get(*player, req.matches[1], l), &l, *player);
  });

  server.Post(R"(/v1/lobbies/([0-9a-f]{1,64})/join)", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.JoinById(*player, req.matches[1], l), &l, *player);
  });

  server.Post("/v1/lobbies/join-by-code", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    // The type is tested before the string is read, since get would throw on another type. The
    // length cap comes before the service sees the code.
    if (!body.contains("code") || !body["code"].is_string() || body["code"].get<std::string>().size() > 32)
      return SendError(res, 400, "\"code\" must be a short string");
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.JoinByCode(*player, body["code"], l), &l, *player);
  });

  server.Post("/v1/lobbies/query", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    QueryRequest q;
    std::string error;
    if (!ParseQuery(body, q, error)) return SendError(res, 400, error);
    QueryResult r;
    {
      // The lock covers the service call alone; building JSON for a long list happens after it is
      // released.
      std::lock_guard g(lock);
      Status s = lobbies.Query(*player, q, r);
      if (!s.Ok()) return SendError(res, s);
    }
    json list = json::array();
    for (auto& l : r.lobbies) list.push_back(LobbyToJson(l));
    json out = {{"results", list}};
    // The client sends this back as "continuationToken" in its next query, where ParseQuery picks
    // it up.
    if (!r.continuationToken.empty()) out["continuationToken"] = r.continuationToken;
    SendJson(res, out);
  });

  server.Post(R"(/v1/lobbies/([0-9a-f]{1,64})/heartbeat)", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.Heartbeat(*player, req.matches[1], l), &l, *player);
  });

  server.Delete(R"(/v1/lobbies/([0-9a-f]{1,64}))", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::lock_guard g(lock);
    // No lobby is left to show, so the null pointer makes success a 204.
    reply(res, lobbies.Delete(*player, req.matches[1]), nullptr, *player);
  });

  server.Delete(R"(/v1/lobbies/([0-9a-f]{1,64})/players/([0-9a-f]{1,64}))",
                [&](const httplib::Request& req, httplib::Response& res) {
                  auto player = Authenticate(req, res, api);
                  if (!player) return;
                  std::lock_guard g(lock);
                  // The first match is the lobby, the second the player to remove. The caller's id
                  // goes along because the route itself does not compare the two players.
                  reply(res, lobbies.RemovePlayer(*player, req.matches[1], req.matches[2]), nullptr, *player);
                });

  server.Get("/v1/players/me/lobbies", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, api);
    if (!player) return;
    std::vector<std::string> ids;
    {
      std::lock_guard g(lock);
      ids = lobbies.JoinedLobbies(*player);
      // JoinedLobbies returns a plain list with no status, so a store failure could pass for "no
      // lobbies". Asking under the same lock, after the read, turns that case into a 503.
      if (!lobbies.StoreReachable())
        return SendError(res, 503, "the lobby store cannot be reached; try again", error_name::kStoreUnavailable);
    }
    SendJson(res, {{"lobbies", ids}});
  });
}

}  // namespace roomd
