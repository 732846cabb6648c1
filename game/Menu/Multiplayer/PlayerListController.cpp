/*
 * Shows the names given by the runtime's current RoomPlayers, whose registration is also kept
 * here. While enabled, the list is compared with those names at each Update and rebuilt whole when
 * they differ; without a provider it is empty.
 */
#include "game/Menu/Multiplayer/PlayerListController.h"

#include "engine/core/Runtime.h"
#include "engine/ui/Graphic.h"
#include "game/Menu/Multiplayer/RoomPlayers.h"

namespace game {

namespace {
// Held per runtime, so several runtimes in one process each have their own provider.
struct RoomPlayersSlot {
  RoomPlayers* players = nullptr;
};
}  // namespace

RoomPlayers* RoomPlayers::Current() {
  return eng::Runtime::CurrentOrNull() ? eng::PerRuntime<RoomPlayersSlot>().players : nullptr;
}

// Unlike Current, this doesn't check for a current runtime: the caller must have made one current.
void RoomPlayers::SetCurrent(RoomPlayers* players) { eng::PerRuntime<RoomPlayersSlot>().players = players; }

void PlayerListController::OnEnable() {
  RoomPlayers* players = RoomPlayers::Current();
  Rebuild(players ? players->AllPlayerNames() : std::vector<std::string>{});
}

void PlayerListController::Update() {
  // Live while shown: only a change rebuilds the entries.
  RoomPlayers* players = RoomPlayers::Current();
  std::vector<std::string> names = players ? players->AllPlayerNames() : std::vector<std::string>{};
  if (names != shown_) Rebuild(names);
}

void PlayerListController::Rebuild(const std::vector<std::string>& names) {
  Clear();
  // Stored before the return on a missing Content, so Update doesn't rebuild again each frame.
  // names must not refer to shown_ itself, which Clear has just emptied.
  shown_ = names;
  if (eng::Text* t = title.Get()) t->SetText("Jogadores (" + std::to_string(names.size()) + ")");
  eng::RectTransform* content = Content.Get();
  if (!content) return;
  for (const std::string& name : names) {
    eng::GameObject* entry = GetRuntime().Instantiate(playerEntryTemplate, {}, {}, &content->GetTransform());
    if (!entry) continue;
    if (auto* t = entry->GetComponentInChildren<eng::Text>(true)) t->SetText(name);
    panels.emplace_back(entry);
  }
}

void PlayerListController::Clear() {
  for (auto& p : panels)
    if (p.Valid()) eng::Destroy(p.Get());
  panels.clear();
  shown_.clear();
}

void PlayerListController::OnDisable() { Clear(); }

}  // namespace game
