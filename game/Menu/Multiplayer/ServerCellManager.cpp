/*
 * Fills a list entry from its lobby and asks to join that room. Start reads lobby once, so it must
 * be set before then.
 */
#include "game/Menu/Multiplayer/ServerCellManager.h"

#include <string>

#include "game/Menu/Version.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

namespace {
// Null when the key is missing; otherwise it points into lobby.data and is valid only while that
// entry exists.
const std::string* Value(const eng::services::Lobby& lobby, std::string_view key) {
  auto it = lobby.data.find(std::string(key));
  return it == lobby.data.end() ? nullptr : &it->second.value;
}
void Dim(eng::Text* t) {
  if (!t) return;
  // Alpha is halved too: opaque white becomes half-transparent grey.
  t->Color = eng::Rgba{t->Color.r * 0.5f, t->Color.g * 0.5f, t->Color.b * 0.5f, t->Color.a * 0.5f};
}
}  // namespace

bool ServerCellManager::SameVersion() const {
  // A room that states no version counts as another version.
  const std::string* v = Value(lobby, kVersionKey);
  return v && *v == ApplicationVersion();
}

void ServerCellManager::Start() {
  if (eng::Text* t = serverName.Get()) t->SetText(lobby.name);
  if (eng::Text* t = playerCount.Get())
    t->SetText(std::to_string(lobby.players.size()) + "/" + std::to_string(lobby.maxPlayers));
  // Without a mode entry the text stays as it was; a value other than kGameModeFree reads as
  // Roleplay.
  if (const std::string* mode = Value(lobby, kGameModeKey))
    if (eng::Text* t = serverMode.Get()) t->SetText(std::string("Modo: ") + (*mode == kGameModeFree ? "Livre" : "Roleplay"));
  if (!SameVersion()) {
    Dim(serverName.Get());
    Dim(playerCount.Get());
    Dim(serverMode.Get());
  }
}

void ServerCellManager::Join() {
  if (!SameVersion()) return;
  if (ServerInstanceManager* m = ServerInstanceManager::Instance()) m->JoinServer(lobby.id);
}

}  // namespace game
