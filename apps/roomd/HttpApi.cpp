#include "apps/roomd/HttpApi.h"

#include <httplib.h>

#include "apps/roomd/Accounts.h"
#include "apps/roomd/LobbyService.h"

namespace roomd {
namespace {

using nlohmann::json;

void SendError(httplib::Response& res, int code, const std::string& message) {
  res.status = code;
  res.set_content(json{{"error", message}}.dump(), "application/json");
}

void SendJson(httplib::Response& res, const json& body, int code = 200) {
  res.status = code;
  res.set_content(body.dump(), "application/json");
}

// The player id behind the request's bearer token, or an error already sent.
std::optional<std::string> Authenticate(const httplib::Request& req, httplib::Response& res, const Accounts& accounts) {
  const std::string h = req.get_header_value("Authorization");
  const std::string bearer = "Bearer ";
  if (h.compare(0, bearer.size(), bearer) != 0) {
    SendError(res, 401, "sign in first: missing bearer token");
    return std::nullopt;
  }
  auto id = accounts.PlayerIdOf(h.substr(bearer.size()));
  if (!id) SendError(res, 401, "invalid token");
  return id;
}

bool ParseBody(const httplib::Request& req, httplib::Response& res, json& out) {
  if (req.body.empty()) {
    out = json::object();
    return true;
  }
  out = json::parse(req.body, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    SendError(res, 400, "body must be a JSON object");
    return false;
  }
  return true;
}

std::string VisibilityName(Visibility v) { return v == Visibility::Member ? "member" : "public"; }

bool ParseFilter(const json& j, Filter& f, std::string& error) {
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
  f.value = j["value"];
  return true;
}

}  // namespace

json LobbyToJson(const Lobby& l) {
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
  if (!l.members.empty() && !l.members.front().playerId.empty()) j["hostId"] = l.hostId;
  return j;
}

void InstallLobbyRoutes(httplib::Server& server, LobbyService& lobbies, const Accounts& accounts, std::mutex& lock) {
  server.set_payload_max_length(64 * 1024);

  server.Post("/v1/auth/anonymous", [&](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    std::string token;
    if (body.contains("token") && body["token"].is_string() && !body["token"].get<std::string>().empty())
      token = body["token"];
    else
      token = accounts.NewToken();
    auto id = accounts.PlayerIdOf(token);
    if (!id) return SendError(res, 401, "invalid token");
    SendJson(res, {{"playerId", *id}, {"token", token}});
  });

  auto reply = [](httplib::Response& res, const Status& s, const Lobby* l, const std::string& player) {
    if (!s.Ok()) return SendError(res, s.code, s.message);
    if (l) return SendJson(res, LobbyToJson(LobbyService::ViewFor(*l, player)));
    res.status = 204;
  };

  server.Post("/v1/lobbies", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    CreateRequest r;
    if (!body.contains("name") || !body["name"].is_string()) return SendError(res, 400, "\"name\" must be a string");
    if (!body.contains("maxPlayers") || !body["maxPlayers"].is_number_integer())
      return SendError(res, 400, "\"maxPlayers\" must be an integer");
    r.name = body["name"];
    const auto mp = body["maxPlayers"].get<long long>();
    r.maxPlayers = mp > 100000 || mp < -100000 ? -1 : static_cast<int>(mp);
    r.isPrivate = body.value("isPrivate", false);
    if (body.contains("data")) {
      if (!body["data"].is_object()) return SendError(res, 400, "\"data\" must be an object");
      for (auto& [k, v] : body["data"].items()) {
        if (!v.is_object() || !v.contains("value") || !v["value"].is_string())
          return SendError(res, 400, "each data field needs a string \"value\"");
        const std::string vis = v.value("visibility", "public");
        if (vis != "public" && vis != "member") return SendError(res, 400, "visibility is \"public\" or \"member\"");
        r.data[k] = {v["value"], vis == "member" ? Visibility::Member : Visibility::Public};
      }
    }
    std::lock_guard g(lock);
    Lobby l;
    Status s = lobbies.Create(*player, r, l);
    reply(res, s, &l, *player);
  });

  server.Get(R"(/v1/lobbies/([0-9a-f]{1,64}))", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.Get(*player, req.matches[1], l), &l, *player);
  });

  server.Post(R"(/v1/lobbies/([0-9a-f]{1,64})/join)", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.JoinById(*player, req.matches[1], l), &l, *player);
  });

  server.Post("/v1/lobbies/join-by-code", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    if (!body.contains("code") || !body["code"].is_string() || body["code"].get<std::string>().size() > 32)
      return SendError(res, 400, "\"code\" must be a short string");
    std::lock_guard g(lock);
    Lobby l;
    reply(res, lobbies.JoinByCode(*player, body["code"], l), &l, *player);
  });

  server.Post("/v1/lobbies/query", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    json body;
    if (!ParseBody(req, res, body)) return;
    QueryRequest q;
    if (body.contains("filters")) {
      if (!body["filters"].is_array() || body["filters"].size() > 8)
        return SendError(res, 400, "\"filters\" must be an array of at most 8");
      for (auto& jf : body["filters"]) {
        Filter f;
        std::string error;
        if (!ParseFilter(jf, f, error)) return SendError(res, 400, error);
        q.filters.push_back(f);
      }
    }
    if (body.contains("count")) {
      if (!body["count"].is_number_integer() || body["count"].get<long long>() < 1)
        return SendError(res, 400, "\"count\" must be a positive integer");
      q.count = static_cast<std::size_t>(std::min<long long>(body["count"].get<long long>(), 1 << 20));
    }
    if (body.contains("continuationToken")) {
      if (!body["continuationToken"].is_string()) return SendError(res, 400, "\"continuationToken\" must be a string");
      q.continuationToken = body["continuationToken"];
    }
    std::lock_guard g(lock);
    QueryResult r;
    Status s = lobbies.Query(*player, q, r);
    if (!s.Ok()) return SendError(res, s.code, s.message);
    json list = json::array();
    for (auto& l : r.lobbies) list.push_back(LobbyToJson(l));
    json out = {{"results", list}};
    if (!r.continuationToken.empty()) out["continuationToken"] = r.continuationToken;
    SendJson(res, out);
  });

  server.Post(R"(/v1/lobbies/([0-9a-f]{1,64})/heartbeat)", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    std::lock_guard g(lock);
    reply(res, lobbies.Heartbeat(*player, req.matches[1]), nullptr, *player);
  });

  server.Delete(R"(/v1/lobbies/([0-9a-f]{1,64}))", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    std::lock_guard g(lock);
    reply(res, lobbies.Delete(*player, req.matches[1]), nullptr, *player);
  });

  server.Delete(R"(/v1/lobbies/([0-9a-f]{1,64})/players/([0-9a-f]{1,64}))",
                [&](const httplib::Request& req, httplib::Response& res) {
                  auto player = Authenticate(req, res, accounts);
                  if (!player) return;
                  std::lock_guard g(lock);
                  reply(res, lobbies.RemovePlayer(*player, req.matches[1], req.matches[2]), nullptr, *player);
                });

  server.Get("/v1/players/me/lobbies", [&](const httplib::Request& req, httplib::Response& res) {
    auto player = Authenticate(req, res, accounts);
    if (!player) return;
    std::lock_guard g(lock);
    SendJson(res, {{"lobbies", lobbies.JoinedLobbies(*player)}});
  });
}

}  // namespace roomd
