#pragma once
// What the in-room player list reads: the names of every live character in the room. The
// spawn manager provides it from its allPlayers list and registers itself as the runtime's
// current one.
#include <string>
#include <vector>

namespace game {

class RoomPlayers {
 public:
  virtual ~RoomPlayers() = default;
  // The replicated Name of each character in allPlayers, in list order.
  virtual std::vector<std::string> AllPlayerNames() const = 0;

  static RoomPlayers* Current();
  static void SetCurrent(RoomPlayers* players);  // null to unregister
};

}  // namespace game
