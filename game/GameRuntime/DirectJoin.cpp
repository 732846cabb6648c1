#include "game/GameRuntime/DirectJoin.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Transport.h"
#include "game/GameRuntime/GameRuntime.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

bool JoinRoomDirect(GameRuntime& peer, std::unique_ptr<eng::Transport> transport) {
  eng::Runtime::Scope scope(*peer.Runtime);
  // Outside a step the world is built at once, before the server's spawns can arrive.
  peer.Runtime->Scenes().Load(kWorldScene);
  peer.Network->SetTransport(std::move(transport));
  if (!peer.Network->StartClient()) {
    eng::Log::Error("{}: the client could not start", peer.Runtime->Name());
    return false;
  }
  return true;
}

}  // namespace game
