#pragma once
// The lobby and sign-in services over HTTP with JSON bodies.
//   POST   /v1/auth/anonymous              {"token"?}            -> {"playerId","token"}
//   POST   /v1/lobbies                     {"name","maxPlayers","isPrivate","data"}
//   GET    /v1/lobbies/{id}
//   POST   /v1/lobbies/{id}/join
//   POST   /v1/lobbies/join-by-code        {"code"}
//   POST   /v1/lobbies/query               {"filters","count","continuationToken"}
//   POST   /v1/lobbies/{id}/heartbeat
//   DELETE /v1/lobbies/{id}
//   DELETE /v1/lobbies/{id}/players/{playerId}
//   GET    /v1/players/me/lobbies                                -> {"lobbies":[ids]}
// Every call but sign-in carries "Authorization: Bearer <token>". Errors are
// {"error": text} with a 4xx/5xx status; no error text carries a token.
#include <mutex>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace roomd {

class LobbyService;
class Accounts;
struct Lobby;

void InstallLobbyRoutes(httplib::Server& server, LobbyService& lobbies, const Accounts& accounts, std::mutex& lock);
nlohmann::json LobbyToJson(const Lobby& lobby);

}  // namespace roomd
