#pragma once
// The garage: the local player's own vehicles (VehicleArray, stored) and the calls that put
// them into the world at a garage's free spot and take them away again. One per world
// (a network scene object, reached through Instance()).
//
// The server trusts nothing of a call: the model must be in the catalogue, the garage must
// exist, the personal id must be a garage number the sender has not already got in the world,
// and a sender has at most kMaxSpawnedVehicles garage vehicles at a time. A spawn the server
// cannot make (any of those, or no free spot) is answered with SpawnFailedClientRpc, and the
// client frees that personal id again. Removing takes only the sender's own garage vehicles.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/Rpc.h"
#include "engine/net/Serialize.h"
#include "game/GarageSystem/VehicleArray.h"

namespace game {

class Vehicle;

inline constexpr std::string_view kGarageControllerSceneKey = "GarageController";
inline constexpr int kMaxSpawnedVehicles = 3;

class GarageController : public eng::NetworkBehaviour {
 public:
  static GarageController* Instance() { return InstanceSlot().Get(); }

  // Catalogue names a new player owns.
  std::vector<std::string> initialVehicles;
  // The local player's own vehicles (loaded at start).
  VehicleArray vehicles;
  // Server: the garage vehicles in the world, by the client they were spawned for.
  struct Spawned {
    eng::Ref<eng::GameObject> vehicle;
    std::uint16_t personalId = 0;
  };
  std::map<eng::ClientId, std::vector<Spawned>> ownedVehicles;

  // ---- Calls ------------------------------------------------------------------------------
  // Vehicle `vehicleId` of the catalogue as the sender's garage vehicle `personalId`, at a
  // free spot of garage `garageId`. A player taps it a few times in a row at most.
  eng::ServerRpc<eng::Packed<std::uint16_t>, eng::Packed<std::uint16_t>, eng::Packed<std::int32_t>>
      SpawnVehicleServerRpc{this, &GarageController::OnSpawnVehicle, {.RatePerSecond = 1, .Burst = 4}};
  // Takes the sender's garage vehicle (its network object id) out of the world.
  eng::ServerRpc<eng::Packed<std::uint64_t>> DestroyVehicleServerRpc{
      this, &GarageController::OnDestroyVehicle, {.RatePerSecond = 2, .Burst = 6}};
  // Server to the asking client: the spawn of `personalId` was not made.
  eng::ClientRpc<eng::Packed<std::uint16_t>> SpawnFailedClientRpc{this, &GarageController::OnSpawnFailed};

  // ---- The local player ---------------------------------------------------------------------
  // The spawn button of an owned vehicle: not in the world and fewer than 3 there.
  bool CanSpawn(std::uint16_t personalId) const;
  // The remove button: the vehicle is in the world.
  bool CanRemove(std::uint16_t personalId) const;
  // Asks for owned vehicle `personalId` at garage `garageId` (false when it cannot be
  // asked: not owned, not in the catalogue, already asked, 3 in the world, no network).
  bool Spawn(std::uint16_t personalId, int garageId);
  bool Remove(std::uint16_t personalId);
  // The garage nearest to a point (-1 when there is none).
  static int NearestGarage(eng::Vec3 position);
  // Buys nothing: adds a model to the owned list (the dealership calls it after payment).
  bool AddVehicle(std::string_view name);
  // Raised when the owned list or what is in the world changes.
  eng::Event<> OnGarageChanged;

  // Server: the garage vehicles spawned for a client (the spawn manager removes them when
  // the client leaves).
  std::vector<eng::Ref<eng::GameObject>> OwnedBy(eng::ClientId client);

  struct Stats {
    int spawned = 0;
    int refused = 0;
    int destroyed = 0;
    int destroyRefused = 0;
  };
  const Stats& GetStats() const { return stats_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnSpawnVehicle(eng::Packed<std::uint16_t> vehicleId, eng::Packed<std::uint16_t> personalId,
                      eng::Packed<std::int32_t> garageId, eng::RpcParams params);
  void OnDestroyVehicle(eng::Packed<std::uint64_t> objectId, eng::RpcParams params);
  void OnSpawnFailed(eng::Packed<std::uint16_t> personalId);
  void Refuse(eng::ClientId sender, std::uint16_t personalId, std::string_view why);
  void LoadOwned();

  Stats stats_;
  std::size_t lastSpawnedCount_ = 0, lastInWorldCount_ = 0;
  struct Tag {};
  static eng::Ref<GarageController>& InstanceSlot() { return eng::PerRuntime<eng::Ref<GarageController>, Tag>(); }
};

// Registers the network template "GarageController" (scene key of the same name).
void RegisterGarageControllerTemplate(eng::Runtime& rt);

}  // namespace game
