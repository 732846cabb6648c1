#include "game/Menu/Multiplayer/PlayerListController.h"

#include "engine/core/Runtime.h"
#include "engine/ui/Graphic.h"
#include "game/Menu/Multiplayer/RoomPlayers.h"

namespace game {

namespace {
struct RoomPlayersSlot {
  RoomPlayers* players = nullptr;
};
}  // namespace

RoomPlayers* RoomPlayers::Current() {
  return eng::Runtime::CurrentOrNull() ? eng::PerRuntime<RoomPlayersSlot>().players : nullptr;
}

void RoomPlayers::SetCurrent(RoomPlayers* players) { eng::PerRuntime<RoomPlayersSlot>().players = players; }

void PlayerListController::OnEnable() {
  eng::RectTransform* content = Content.Get();
  RoomPlayers* players = RoomPlayers::Current();
  if (!content || !players) return;
  for (const std::string& name : players->AllPlayerNames()) {
    eng::GameObject* entry = GetRuntime().Instantiate(playerEntryTemplate, {}, {}, &content->GetTransform());
    if (!entry) continue;
    if (auto* t = entry->GetComponentInChildren<eng::Text>(true)) t->SetText(name);
    panels.emplace_back(entry);
  }
}

void PlayerListController::OnDisable() {
  for (auto& p : panels)
    if (p.Valid()) eng::Destroy(p.Get());
  panels.clear();
}

}  // namespace game
