#pragma once
// Joining a room by its transport alone, without the lobby: the world is loaded and the
// client started at once. Bots of a host on the same machine and benchmarks use it; players
// join through the menu and the room manager.
#include <memory>

namespace eng {
class Transport;
}

namespace game {

struct GameRuntime;

// False (logged) when the client cannot start.
bool JoinRoomDirect(GameRuntime& peer, std::unique_ptr<eng::Transport> transport);

}  // namespace game
