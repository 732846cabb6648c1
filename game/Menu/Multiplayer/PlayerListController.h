#pragma once
// The in-room list of players: one entry per player in the room, built when the list is
// shown, kept up to date while it is shown (players coming, going, renaming), and removed
// when it is hidden. The optional title shows how many there are.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace game {

// The object template of a player entry (a Text on its root or below it).
inline constexpr const char* kPlayerEntryTemplate = "PlayerEntry";

class PlayerListController final : public eng::Component {
 public:
  std::string playerEntryTemplate = kPlayerEntryTemplate;
  eng::Ref<eng::RectTransform> Content;
  std::vector<eng::Ref<eng::GameObject>> panels;
  eng::Ref<eng::Text> title;  // "Jogadores (N)"

  // The names shown now.
  const std::vector<std::string>& Shown() const { return shown_; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Rebuild(const std::vector<std::string>& names);
  void Clear();
  std::vector<std::string> shown_;
};

}  // namespace game
