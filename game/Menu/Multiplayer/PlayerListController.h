#pragma once
// The in-room list of players: one entry per character in the room, built when the list
// is shown and removed when it is hidden.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"

namespace game {

// The object template of a player entry (a Text on its root or below it).
inline constexpr const char* kPlayerEntryTemplate = "PlayerEntry";

class PlayerListController final : public eng::Component {
 public:
  std::string playerEntryTemplate = kPlayerEntryTemplate;
  eng::Ref<eng::RectTransform> Content;
  std::vector<eng::Ref<eng::GameObject>> panels;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace game
