#pragma once
// The lobby and sign-in services over HTTP with JSON bodies.
//   POST   /v1/auth/anonymous              {"token"?}            -> {"playerId","token"}
//   POST   /v1/lobbies                     {"name","maxPlayers","isPrivate","data"}
//   GET    /v1/lobbies/{id}
//   POST   /v1/lobbies/{id}/join
//   POST   /v1/lobbies/join-by-code        {"code"}
//   POST   /v1/lobbies/query               {"filters","count","continuationToken"}
//   POST   /v1/lobbies/{id}/heartbeat                            -> the lobby, as its host sees it
//   DELETE /v1/lobbies/{id}
//   DELETE /v1/lobbies/{id}/players/{playerId}
//   GET    /v1/players/me/lobbies                                -> {"lobbies":[ids]}
// Every call but sign-in carries "Authorization: Bearer <token>". Errors are
// {"error": text, "code": name} with a 4xx status (503 when the service itself is full);
// no error text carries a token. Over a quota or a rate the status is 429 and the name one
// of error_name's (LobbyService.h).
#include <mutex>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace roomd {

class LobbyService;
struct ApiContext;
struct Lobby;

void InstallLobbyRoutes(httplib::Server& server, LobbyService& lobbies, ApiContext& api, std::mutex& lock);
nlohmann::json LobbyToJson(const Lobby& lobby);

}  // namespace roomd
