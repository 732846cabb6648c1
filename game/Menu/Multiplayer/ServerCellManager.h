#pragma once
// One entry of the room list: the room's name, players and mode. A room of another version
// is shown dimmed and cannot be joined from the list.
#include "engine/core/Object.h"
#include "engine/services/OnlineServices.h"
#include "engine/ui/Graphic.h"

namespace game {

// The object template of a room entry (built by the menu's templates).
inline constexpr const char* kServerCellTemplate = "ServerCell";

class ServerCellManager final : public eng::Component {
 public:
  eng::services::Lobby lobby;
  eng::Ref<eng::Text> serverName;
  eng::Ref<eng::Text> playerCount;
  eng::Ref<eng::Text> serverMode;

  // Whether the room runs this application's version.
  bool SameVersion() const;
  // Asks to join the room by its id; nothing happens for a room of another version.
  void Join();

  void Start() override;
};

}  // namespace game
