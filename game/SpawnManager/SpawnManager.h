#pragma once
// The world's spawn manager: puts each connected player's character into the room, spawns
// the personal vehicle a player calls up (one per player), cleans up after a player who
// leaves, and, on the host, decides once per network tick which network objects each client
// receives: a culling unit farther than MaxNetworkObjectDistance from a client's character is
// hidden from that client and shown again when it comes back in range. It also runs the
// world's NPC tick, which steps one NPC at a time so that each is updated once a second.
//
// It is a scene object of the world (one per runtime, reached through Singleton()). When it
// is spawned on a peer it asks the server for that peer's character with the stored
// "Character" index.
//
// The server refuses a character request from a client that already has a character (a
// repeated or forged call would otherwise leave a second, orphaned character in the room)
// and any index outside the template list.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/Rpc.h"
#include "engine/net/Serialize.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

class NetworkObjectManager;
class NPC;

// What a spawned personal vehicle offers the spawn manager. The vehicle implements it; a
// template without it is spawned and listed all the same, only not marked or placed.
class PersonalVehicle {
 public:
  virtual ~PersonalVehicle() = default;
  // Writes the replicated proprietor record (server).
  virtual void SetOwnershipSettings(const VehicleOwnership& ownership) = 0;
  // Places the vehicle exactly on the owner's device (server to `client` only).
  virtual void SetPositionAndRotationFor(eng::ClientId client, eng::Vec3 position, eng::Quat rotation,
                                         int personalId) = 0;
};

inline constexpr std::string_view kCharacterSetting = "Character";
inline constexpr std::string_view kSpawnManagerSceneKey = "SpawnManager";

class SpawnManager : public eng::NetworkBehaviour {
 public:
  // The world's spawn manager on the current runtime, or none.
  static SpawnManager* Singleton() { return SingletonSlot().Get(); }

  // ---- Set by the world's builder ---------------------------------------------------------
  // Where new characters (and revived players) stand.
  eng::Ref<eng::Transform> Spawn;
  // Character templates; a player's choice is an index into it.
  std::vector<std::string> players;
  // The vehicle catalogue's templates by id (an empty name: that entry has no vehicle).
  std::vector<std::string> vehicles;
  // Minimap pictures of a player's own car and motorcycle.
  std::string PersonalCarIcon = "icon:personalCar";
  std::string PersonalBikeIcon = "icon:personalBike";
  // The garage's vehicles of a client, despawned when that client's character goes away.
  std::function<std::vector<eng::Ref<eng::GameObject>>(eng::ClientId)> OwnedVehiclesOf;

  // ---- Lists the characters and culling units keep themselves in --------------------------
  // Scene objects of all live characters (each character adds itself at start).
  std::vector<eng::Ref<eng::GameObject>> allPlayers;
  // Culling units not parented under another one (characters on foot, vehicles).
  std::vector<eng::Ref<NetworkObjectManager>> NetworkObjectManagers;
  // Visibility radius of the host's culling, in metres.
  float MaxNetworkObjectDistance = 75.0f;
  // The personal vehicle each client spawned last (server).
  std::map<eng::ClientId, eng::Ref<eng::GameObject>> playerVehicles;

  // ---- Calls ------------------------------------------------------------------------------
  // The sender's character: players[i] at the spawn point.
  eng::ServerRpc<eng::Packed<std::int32_t>> SpawnCharacterServerRpc{this, &SpawnManager::OnSpawnCharacter};
  // The sender's personal vehicle: catalogue entry `id` at a position, turned by Euler
  // angles in degrees. Only as often as a player picks one from the menu (a few at once, then
  // one every two seconds), and only near the sender's own character.
  eng::ServerRpc<eng::Packed<std::uint16_t>, eng::Vec3, eng::Vec3> SpawnVehicleServerRpc{
      this, &SpawnManager::OnSpawnVehicle, {.RatePerSecond = 0.5f, .Burst = 5}};
  // How far from the sender's character (as the host has it) a vehicle may be asked for: the
  // menu asks 4.5 m away, and the host's copy lags the player by a tick.
  float MaxVehicleSpawnDistance = 10.0f;

  // Despawns a vehicle on every peer and destroys it (server).
  void DestroyVehicle(eng::GameObject* vehicle);
  // The host's visibility pass (what each network tick runs): it asks only the client and
  // unit pairs whose visibility can change (nearby clients, current observers, the
  // proprietor) and ends in the same visibility as a scan of every pair.
  void CullNetworkObjects();
  // The same pass over every client and unit pair.
  void CullNetworkObjectsByScan();
  // The character spawned for a client, or none (server).
  eng::GameObject* CharacterOf(eng::ClientId client) const;
  // Where a new character stands: the spawn point, or the nearest free place round it (no
  // character and nothing solid there), so characters never spawn inside each other.
  eng::Vec3 SpawnPositionNear(eng::Vec3 spawn, eng::Quat rotation) const;
  // Counters for the room's diagnostics.
  struct Stats {
    int charactersSpawned = 0;
    int characterRequestsRefused = 0;
    int vehiclesSpawned = 0;
    int vehicleRequestsRefused = 0;
    int cullingPasses = 0;
    int cleanups = 0;
    int unitFailures = 0;  // a unit's decision that failed (the pass went on with the others)
    int npcSteps = 0;
  };
  const Stats& GetStats() const { return stats_; }

  void Awake() override;
  void OnDestroy() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;

 private:
  void OnSpawnCharacter(eng::Packed<std::int32_t> i, eng::RpcParams params);
  void OnSpawnVehicle(eng::Packed<std::uint16_t> id, eng::Vec3 position, eng::Vec3 rotation, eng::RpcParams params);
  void OnCharacterGone(eng::ClientId client, const eng::GameObject* gone);
  struct Centre {
    eng::ClientId client;
    eng::Vec3 position;
  };
  // Clients with a character (not the host's) and where their character is.
  std::vector<Centre> CullingCentres(bool& sawGone) const;
  // A top-level unit as one pass sees it.
  struct Unit {
    NetworkObjectManager* m;
    eng::NetworkObject* no;
    eng::Vec3 position;
    bool hasProprietor;
    eng::ClientId proprietor;
  };
  std::vector<Unit> CullingUnits(bool& sawGone) const;
  // What one client may see of one unit; a failure is logged and counted, and skips that pair.
  void Decide(const Unit& u, eng::ClientId c, eng::Vec3 position);
  void DecideSafely(const Unit& u, eng::ClientId c, eng::Vec3 position);
  void CleanLists();
  void Unsubscribe();
  eng::Routine NpcTick();

  std::map<eng::ClientId, eng::Ref<eng::GameObject>> characters_;
  eng::ListenerId tickListener_ = 0;
  Stats stats_;

  struct SingletonTag {};
  static eng::Ref<SpawnManager>& SingletonSlot() { return eng::PerRuntime<eng::Ref<SpawnManager>, SingletonTag>(); }
};

// Registers the network template "SpawnManager" (the manager on a root object carrying the
// scene key "SpawnManager", so every peer's world binds the server's copy to its own).
void RegisterSpawnManagerTemplate(eng::Runtime& rt);

}  // namespace game
