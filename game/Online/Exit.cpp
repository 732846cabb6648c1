/*
 * Forwards the exit request to the current ServerInstanceManager, or logs an error when none
 * exists.
 */
#include "game/Online/Exit.h"

#include "engine/core/Log.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

void Exit::ExitServer() {
  if (ServerInstanceManager* m = ServerInstanceManager::Instance())
    m->ExitServer();
  else
    eng::Log::Error("exit: there is no server instance manager");
}

}  // namespace game
