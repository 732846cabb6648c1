#include "game/SpawnManager/SpawnManager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Human/NPC/NPC.h"
#include "game/Entities/Human/Player/Player.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Menu/Multiplayer/PlayerRoster.h"
#include "game/SpawnManager/SpawnPoints.h"
#include "game/MemoryManagementSystem/GameManager.h"
#include "game/Online/RoomNotices.h"

namespace game {
namespace {

bool Finite(eng::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void SpawnManager::Awake() {
  GetRuntime().Time().SetTimeScale(1);
  SingletonSlot() = this;
  StartRoutine(NpcTick());
}

void SpawnManager::OnDestroy() {
  Unsubscribe();
  if (SingletonSlot().Get() == this) SingletonSlot().Reset();
}

void SpawnManager::OnNetworkSpawn() {
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  const int index = device ? device->Settings().GetInt(kCharacterSetting, 0) : 0;
  SpawnCharacterServerRpc(eng::Packed<std::int32_t>(index));
  if (IsServer() && tickListener_ == 0)
    if (eng::NetworkManager* net = GetNetworkManager())
      tickListener_ = net->OnNetworkTick.Add([this] { CullNetworkObjects(); });
}

void SpawnManager::OnNetworkDespawn() { Unsubscribe(); }

void SpawnManager::Unsubscribe() {
  if (tickListener_ == 0) return;
  if (eng::NetworkManager* net = GetNetworkManager()) net->OnNetworkTick.Remove(tickListener_);
  tickListener_ = 0;
}

eng::GameObject* SpawnManager::CharacterOf(eng::ClientId client) const {
  auto it = characters_.find(client);
  if (it == characters_.end()) return nullptr;
  eng::GameObject* go = it->second.Get();
  return go && !go->IsDestroying() ? go : nullptr;
}

// ---- Characters ----------------------------------------------------------------------------

void SpawnManager::OnSpawnCharacter(eng::Packed<std::int32_t> packed, eng::RpcParams params) {
  const std::int32_t i = packed.value;
  const eng::ClientId sender = params.SenderClientId;
  if (i < 0 || static_cast<std::size_t>(i) >= players.size()) {
    ++stats_.characterRequestsRefused;
    eng::Log::Error("spawn manager: client {} asked for character {}, which does not exist", sender, i);
    return;
  }
  // One character per client: a repeated request would leave a second character, owned by
  // the same player and never cleaned up with the first.
  eng::NetworkManager* net = GetNetworkManager();
  eng::NetworkObject* existing = net ? net->GetPlayerObject(sender) : nullptr;
  if (CharacterOf(sender) || (existing && !existing->IsDestroying())) {
    ++stats_.characterRequestsRefused;
    eng::Log::Error("spawn manager: client {} already has a character", sender);
    return;
  }
  const eng::Transform* spawn = Spawn.Get();
  const eng::Quat rotation = spawn ? spawn->Rotation() : eng::Quat{};
  const eng::Vec3 position = SpawnPositionNear(spawn ? spawn->Position() : eng::Vec3{}, rotation);
  eng::GameObject* go = GetRuntime().Instantiate(players[static_cast<std::size_t>(i)], position, rotation);
  if (!go) return;  // the runtime logged the unknown template
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (!no || !no->SpawnAsPlayerObject(sender, false)) {
    eng::Log::Error("spawn manager: character '{}' could not be spawned for client {}",
                    players[static_cast<std::size_t>(i)], sender);
    GetRuntime().Destroy(go);
    return;
  }
  characters_[sender] = go;
  ++stats_.charactersSpawned;
  if (EntityController* e = go->GetComponent<EntityController>()) {
    eng::Ref<SpawnManager> self(this);
    e->OnDestroyed.Add([self, sender, go] {
      if (SpawnManager* sm = self.Get()) sm->OnCharacterGone(sender, go);
    });
  }
  if (MovementController* m = go->GetComponent<MovementController>())
    m->SetPositionAndRotationClientRpc.Send({sender}, position, rotation);
}

void SpawnManager::OnCharacterGone(eng::ClientId client, const eng::GameObject* gone) {
  // Only the client's current character going means the player left.
  auto current = characters_.find(client);
  if (current == characters_.end() || (current->second && current->second.Get() != gone)) return;
  characters_.erase(current);
  // Only a running server despawns; when the room itself ends every object goes anyway.
  eng::NetworkManager* net = GetNetworkManager();
  if (!net || !net->IsServer() || IsDestroying()) return;
  if (auto it = playerVehicles.find(client); it != playerVehicles.end()) {
    eng::GameObject* v = it->second.Get();
    playerVehicles.erase(it);
    try {
      DestroyVehicle(v);
    } catch (const std::exception& e) {
      eng::Log::Exception(fmt::format("spawn manager: removing the vehicle of client {}: {}", client, e.what()));
    }
  }
  if (!OwnedVehiclesOf) return;
  std::vector<eng::Ref<eng::GameObject>> owned;
  try {
    owned = OwnedVehiclesOf(client);
  } catch (const std::exception& e) {
    eng::Log::Exception(fmt::format("spawn manager: the garage of client {}: {}", client, e.what()));
    return;
  }
  for (const auto& ref : owned) {
    try {
      DestroyVehicle(ref.Get());
    } catch (const std::exception& e) {
      // One vehicle that fails must not keep the others in the world.
      eng::Log::Exception(fmt::format("spawn manager: removing a garage vehicle of client {}: {}", client, e.what()));
    }
  }
}

eng::Vec3 SpawnManager::SpawnPositionNear(eng::Vec3 spawn, eng::Quat rotation) const {
  std::vector<eng::Vec3> occupied;
  for (const eng::Ref<eng::GameObject>& ref : allPlayers)
    if (const eng::GameObject* go = ref.Get(); go && !go->IsDestroying()) occupied.push_back(go->GetTransform().Position());
  eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(GetRuntime());
  // Something solid at chest height (a wall, a parked car) takes the place too.
  auto blocked = [physics](eng::Vec3 p) {
    return physics && physics->CheckSphere(p + eng::Vec3(0, 1.0f, 0), 0.3f);
  };
  return FreeSpawnPosition(spawn, rotation, occupied, blocked);
}

// ---- Vehicles ------------------------------------------------------------------------------

void SpawnManager::DestroyVehicle(eng::GameObject* vehicle) {
  if (!vehicle || vehicle->IsDestroying()) return;
  eng::NetworkObject* no = vehicle->GetComponent<eng::NetworkObject>();
  if (no && no->IsSpawned())
    no->Despawn(true);
  else
    GetRuntime().Destroy(vehicle);
}

void SpawnManager::OnSpawnVehicle(eng::Packed<std::uint16_t> packedId, eng::Vec3 position, eng::Vec3 rotation,
                                  eng::RpcParams params) {
  const eng::ClientId sender = params.SenderClientId;
  const std::uint16_t id = packedId.value;
  if (!Finite(position) || !Finite(rotation)) {
    ++stats_.vehicleRequestsRefused;
    eng::Log::Error("spawn manager: client {} asked for a vehicle at a pose that is not finite", sender);
    return;
  }
  // Only beside the sender's own character: nobody puts a vehicle on someone else.
  const eng::GameObject* character = CharacterOf(sender);
  if (!character || eng::Vec3::Distance(character->GetTransform().Position(), position) > MaxVehicleSpawnDistance) {
    ++stats_.vehicleRequestsRefused;
    eng::Log::Error("spawn manager: client {} asked for a vehicle {} from its character", sender,
                    character ? "too far" : "without having a character");
    return;
  }
  // A model the catalogue does not have is refused before anything changes: the player
  // keeps the car they have.
  if (id >= vehicles.size() || vehicles[id].empty()) {
    ++stats_.vehicleRequestsRefused;
    eng::Log::Error("spawn manager: client {} asked for vehicle {}, which the catalogue does not have", sender, id);
    return;
  }
  // At most one personal vehicle per player: the old one goes first.
  if (auto it = playerVehicles.find(sender); it != playerVehicles.end()) {
    eng::GameObject* old = it->second.Get();
    playerVehicles.erase(it);
    DestroyVehicle(old);
  }
  const eng::Quat rot = eng::Quat::Euler(rotation.x, rotation.y, rotation.z);
  eng::GameObject* go = GetRuntime().Instantiate(vehicles[id], position, rot);
  if (!go) return;
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (!no || !no->SpawnWithOwnership(sender, false)) {
    eng::Log::Error("spawn manager: vehicle '{}' could not be spawned for client {}", vehicles[id], sender);
    GetRuntime().Destroy(go);
    return;
  }
  ++stats_.vehiclesSpawned;
  PersonalVehicle* personal = nullptr;
  for (const auto& c : go->Components())
    if ((personal = dynamic_cast<PersonalVehicle*>(c.get()))) break;
  if (personal) personal->SetOwnershipSettings(VehicleOwnership{true, sender});
  playerVehicles[sender] = go;
  // Not a garage's vehicle: no garage number (it stores nothing under a save path).
  if (personal) personal->SetPositionAndRotationFor(sender, position, rot, kFreeVehiclePersonalId);
}

// ---- NPCs ----------------------------------------------------------------------------------

// Each NPC once a second: the step interval is 1 / N for N NPCs, kept on the game clock so
// that frame lengths do not add up into drift. When the interval is shorter than a frame
// (200 NPCs at 60 frames a second), a frame steps as many NPCs as the time it covered
// allows, at most each of them once; a stall is caught up by one round at most.
eng::Routine SpawnManager::NpcTick() {
  std::size_t index = 0;
  double due = GetRuntime().Time().GameTime();
  while (true) {
    std::vector<eng::Ref<NPC>>& all = NPC::allNpcs();
    std::erase_if(all, [](const eng::Ref<NPC>& r) { return !r; });
    if (all.empty()) {
      index = 0;
      co_await eng::NextFrame();
      due = GetRuntime().Time().GameTime();
      continue;
    }
    const double now = GetRuntime().Time().GameTime();
    if (now - due > 1.0) due = now - 1.0;
    const std::size_t round = all.size();
    for (std::size_t stepped = 0; stepped < round && due <= now; ++stepped) {
      if (index >= all.size()) index = 0;
      NPC* npc = all[index].Get();
      ++index;
      if (npc && npc->IsActiveAndEnabled() && !npc->IsDestroying()) {
        try {
          npc->UpdateAi();
          ++stats_.npcSteps;
        } catch (const std::exception& e) {
          eng::Log::Exception(fmt::format("NPC tick: {}", e.what()));
        }
      }
      // N after the step: an NPC that went away within it no longer counts, and the last
      // one going leaves a wait of a whole second rather than none.
      const std::size_t n = std::count_if(all.begin(), all.end(), [](const eng::Ref<NPC>& r) { return r.Valid(); });
      due += 1.0 / static_cast<double>(std::max<std::size_t>(n, 1));
    }
    if (const double wait = due - GetRuntime().Time().GameTime(); wait > 0)
      co_await eng::WaitForSeconds(static_cast<float>(wait));
    else
      co_await eng::NextFrame();
  }
}

// ---- Template ------------------------------------------------------------------------------

void RegisterSpawnManagerTemplate(eng::Runtime& rt) {
  eng::RegisterNetworkTemplate(rt.Templates(), std::string(kSpawnManagerSceneKey), [](eng::GameObject& root) {
    root.SetName(std::string(kSpawnManagerSceneKey));
    root.AddComponent<eng::NetworkObject>().SetSceneKey(std::string(kSpawnManagerSceneKey));
    root.AddComponent<SpawnManager>();
    // Who is in the room, for every peer's player list (this object is never culled).
    root.AddComponent<PlayerRoster>();
    root.AddComponent<RoomNotices>();  // the host's notices about its room ride on it
  });
}

}  // namespace game
