#include "game/Menu/Multiplayer/PlayerRoster.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {

std::vector<std::string> PlayerRoster::AllPlayerNames() const {
  std::vector<std::string> out;
  for (const RosterEntry& e : NV_Players.Value().players) out.push_back(e.name.ToString());
  return out;
}

void PlayerRoster::RefreshFromCharacters() {
  if (!IsServer()) return;
  SpawnManager* sm = SpawnManager::Singleton();
  if (!sm) return;
  Roster now;
  for (const eng::Ref<eng::GameObject>& ref : sm->allPlayers) {
    eng::GameObject* go = ref.Get();
    // Players only: pedestrians and passengers are characters too.
    if (!go || go->IsDestroying() || !go->GetComponent<Player>()) continue;
    const EntityController* e = go->GetComponent<EntityController>();
    const eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
    if (!e || !no || !no->IsSpawned()) continue;
    now.players.push_back({no->OwnerClientId(), e->Name.Value()});
  }
  std::sort(now.players.begin(), now.players.end(),
            [](const RosterEntry& a, const RosterEntry& b) { return a.client < b.client; });
  if (now.players.size() > Roster::kMaxPlayers) now.players.resize(Roster::kMaxPlayers);
  NV_Players.SetValue(now);  // sent only when it differs
}

void PlayerRoster::Update() {
  if (!IsSpawned() || !IsServer()) return;
  sinceRefresh_ += GetRuntime().Time().UnscaledDeltaTime();
  if (sinceRefresh_ < RefreshSeconds) return;
  sinceRefresh_ = 0;
  RefreshFromCharacters();
}

// The layer may spawn and despawn objects from outside a step (a host starting from a test
// or a tool): the per-runtime registration needs this object's runtime current.
void PlayerRoster::OnNetworkSpawn() {
  eng::Runtime::Scope scope(GetRuntime());
  RoomPlayers::SetCurrent(this);
  RefreshFromCharacters();
}

void PlayerRoster::OnNetworkDespawn() {
  eng::Runtime::Scope scope(GetRuntime());
  if (RoomPlayers::Current() == this) RoomPlayers::SetCurrent(nullptr);
}

void PlayerRoster::OnDestroy() {
  eng::Runtime::Scope scope(GetRuntime());
  if (RoomPlayers::Current() == this) RoomPlayers::SetCurrent(nullptr);
}

}  // namespace game
