#pragma once
// GET /v1/version: the newest published version of the game, the whole body being the
// version number as decimal text ("13"). The game's menu fetches it once per run and offers
// the store page when it is newer than its own.
#include <string>

namespace httplib {
class Server;
}

namespace roomd {

void InstallVersionRoute(httplib::Server& server, std::string latestVersion);

}  // namespace roomd
