/*
 * Links the local player's stored vehicle list to the vehicles in the shared world. On the client,
 * Spawn checks the request, sends it and marks the personal id as taken at once; Update notices
 * when the vehicle tables change size and tells the screens. On the server, OnSpawnVehicle checks
 * the request again, places the vehicle and records it in ownedVehicles, or Refuse sends the id
 * back so that OnSpawnFailed can clear the mark. OnDestroyVehicle works from the same
 * ownedVehicles record.
 */
#include "game/GarageSystem/GarageController.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/GarageSystem/Garage.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// Goes into the settings key, so each game mode has its own stored list of vehicles.
std::string ModeName() { return std::string(GameModeName(ServerInstanceManager::CurrentConfig().GameMode)); }

}  // namespace

void GarageController::Awake() { InstanceSlot() = this; }

void GarageController::Start() { LoadOwned(); }

void GarageController::OnDestroy() {
  // Clears the slot only while it still points here, so a controller that has since taken the slot
  // stays reachable.
  if (InstanceSlot().Get() == this) InstanceSlot() = nullptr;
}

void GarageController::LoadOwned() {
  eng::StoredSettings* settings = Settings(GetRuntime());
  const std::string mode = ModeName();
  vehicles = {};
  // Load also returns true for a stored text it could not read. The starting vehicles are
  // therefore given only when nothing was stored, and the unreadable text is not overwritten here.
  if (settings && vehicles.Load(*settings, mode)) {
    OnGarageChanged.Raise();
    return;
  }
  // Each successful call also saves the list when there are settings, so the next start finds it
  // stored and does not come here again.
  for (const std::string& name : initialVehicles) vehicles.AddVehicle(name, settings, mode);
  OnGarageChanged.Raise();
}

bool GarageController::AddVehicle(std::string_view name) {
  if (!vehicles.AddVehicle(name, Settings(GetRuntime()), ModeName())) return false;
  OnGarageChanged.Raise();
  return true;
}

void GarageController::Update() {
  // Vehicles enter and leave the tables themselves (placement, destruction): tell the
  // screens when that happened.
  const GarageVehicles& g = GarageVehicles::Of(GetRuntime());
  // Spawn changes a table and raises the event itself, so the screens hear of one request at once
  // and again on the next Update. Listeners must cope with such repeats.
  if (g.vehiclesSpawned.size() != lastSpawnedCount_ || g.allVehicles.size() != lastInWorldCount_) {
    lastSpawnedCount_ = g.vehiclesSpawned.size();
    lastInWorldCount_ = g.allVehicles.size();
    OnGarageChanged.Raise();
  }
}

// ---- The local player -------------------------------------------------------------------------

bool GarageController::CanSpawn(std::uint16_t personalId) const {
  const GarageVehicles& g = GarageVehicles::Of(const_cast<GarageController*>(this)->GetRuntime());
  // vehiclesSpawned holds ids that were asked for as well as those that arrived, so a pending
  // request uses up a place. With two vehicles in the world and one on its way the size is 3, and
  // 3 < 3 refuses a fourth.
  return personalId < vehicles.vehicles.size() && !g.vehiclesSpawned.contains(personalId) &&
         g.vehiclesSpawned.size() < static_cast<std::size_t>(kMaxSpawnedVehicles);
}

bool GarageController::CanRemove(std::uint16_t personalId) const {
  const GarageVehicles& g = GarageVehicles::Of(const_cast<GarageController*>(this)->GetRuntime());
  // Looks in allVehicles and not in vehiclesSpawned: an id whose vehicle is still on its way has
  // nothing to remove yet.
  auto it = g.allVehicles.find(personalId);
  return it != g.allVehicles.end() && it->second.Valid();
}

bool GarageController::Spawn(std::uint16_t personalId, int garageId) {
  if (!CanSpawn(personalId) || !IsSpawned()) return false;
  const VehicleHolder* holder = VehicleHolder::Instance();
  const std::string& name = vehicles.vehicles[personalId];
  std::uint16_t vehicleId = 0;
  try {
    const VehicleReference& entry = holder->GetVehicleByName(name);
    // The id sent to the server is the entry's position in the catalogue. The lookup returns a
    // reference into that same vector, so the distance from its start is the index: the third
    // entry gives 2.
    vehicleId = static_cast<std::uint16_t>(&entry - holder->vehicles.data());
  } catch (const std::exception& e) {
    eng::Log::Exception(e);  // "No vehicle found with name: ..."
    return false;
  }
  SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(vehicleId), eng::Packed<std::uint16_t>(personalId),
                        eng::Packed<std::int32_t>(garageId));
  // Marked before the server answers, so a second tap fails in CanSpawn. OnSpawnFailed takes the
  // mark back if the server refuses.
  GarageVehicles::Of(GetRuntime()).vehiclesSpawned.insert(personalId);
  OnGarageChanged.Raise();
  return true;
}

bool GarageController::Remove(std::uint16_t personalId) {
  GarageVehicles& g = GarageVehicles::Of(GetRuntime());
  auto it = g.allVehicles.find(personalId);
  if (it == g.allVehicles.end() || !it->second || !IsSpawned()) return false;
  const eng::NetworkObject* no = it->second->GetComponent<eng::NetworkObject>();
  if (!no || !no->IsSpawned()) return false;
  // True means only that the request was sent. The tables are left alone here, because the vehicle
  // leaves them itself when it is destroyed.
  DestroyVehicleServerRpc(eng::Packed<std::uint64_t>(no->NetworkObjectId()));
  return true;
}

int GarageController::NearestGarage(eng::Vec3 position) {
  int best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (const eng::Ref<Garage>& ref : Garage::Garages()) {
    const Garage* g = ref.Get();
    if (!g) continue;
    const float d = eng::Vec3::Distance(g->GetTransform().Position(), position);
    // The strict comparison keeps the earlier garage when two are equally far. The result is the
    // garage's index, which can be passed on to Spawn as garageId.
    if (d < bestDistance) bestDistance = d, best = g->index;
  }
  return best;
}

void GarageController::OnSpawnFailed(eng::Packed<std::uint16_t> personalId) {
  GarageVehicles& g = GarageVehicles::Of(GetRuntime());
  // Only an id still waiting for its vehicle: one that has arrived stays.
  if (g.allVehicles.contains(personalId.value)) return;
  // Undoes the insert made in Spawn, so CanSpawn lets the player try this vehicle again.
  g.vehiclesSpawned.erase(personalId.value);
  eng::Log::Info("garage: vehicle {} could not be put in the world", personalId.value);
  OnGarageChanged.Raise();
}

// ---- Server -----------------------------------------------------------------------------------

std::vector<eng::Ref<eng::GameObject>> GarageController::OwnedBy(eng::ClientId client) {
  std::vector<eng::Ref<eng::GameObject>> out;
  auto it = ownedVehicles.find(client);
  if (it == ownedVehicles.end()) return out;
  // The result is a copy, so later changes to ownedVehicles do not disturb a caller that is
  // walking through it. Vehicles already gone are left out.
  for (const Spawned& s : it->second)
    if (s.vehicle) out.push_back(s.vehicle);
  return out;
}

void GarageController::Refuse(eng::ClientId sender, std::uint16_t personalId, std::string_view why) {
  // The reply goes to the sender alone and carries the personal id, which tells that client which
  // of its pending marks to clear.
  ++stats_.refused;
  eng::Log::Info("garage: vehicle {} of client {} not spawned: {}", personalId, sender, why);
  SpawnFailedClientRpc.Send({sender}, eng::Packed<std::uint16_t>(personalId));
}

void GarageController::OnSpawnVehicle(eng::Packed<std::uint16_t> packedVehicle, eng::Packed<std::uint16_t> packedPersonal,
                                      eng::Packed<std::int32_t> packedGarage, eng::RpcParams params) {
  const eng::ClientId sender = params.SenderClientId;
  const std::uint16_t vehicleId = packedVehicle.value, personalId = packedPersonal.value;
  const VehicleHolder* holder = VehicleHolder::Instance();
  // The ids come from the client, so the range test has to stand before the operand that indexes
  // the catalogue. The checks from here to the free spot come before Instantiate, so a refusal
  // among them leaves no object to clean up.
  if (!holder || vehicleId >= holder->vehicles.size() || holder->vehicles[vehicleId].vehicle.empty())
    return Refuse(sender, personalId, "the catalogue has no such vehicle");
  // This value marks a vehicle that belongs to no garage, so it cannot also serve as a position in
  // a player's list.
  if (personalId == kFreeVehiclePersonalId) return Refuse(sender, personalId, "not a garage number");
  Garage* garage = Garage::At(packedGarage.value);
  if (!garage) return Refuse(sender, personalId, "no such garage");
  // Creates an empty list for a client's first request. References into a std::map stay valid when
  // other keys are inserted, so this one can be used until the end of the method.
  std::vector<Spawned>& mine = ownedVehicles[sender];
  // Drops vehicles that are gone or on their way out before counting; otherwise they would still
  // fill the limit and block their own personal id.
  std::erase_if(mine, [](const Spawned& s) { return !s.vehicle || s.vehicle->IsDestroying(); });
  if (mine.size() >= static_cast<std::size_t>(kMaxSpawnedVehicles))
    return Refuse(sender, personalId, "three garage vehicles are in the world already");
  if (std::any_of(mine.begin(), mine.end(), [&](const Spawned& s) { return s.personalId == personalId; }))
    return Refuse(sender, personalId, "that vehicle is in the world already");
  const std::optional<GarageSpot> spot = garage->GetAvailablePoint();
  if (!spot) return Refuse(sender, personalId, "every spot of the garage is taken");
  eng::GameObject* go = GetRuntime().Instantiate(holder->vehicles[vehicleId].vehicle, spot->position, spot->rotation);
  if (!go) return Refuse(sender, personalId, "the template did not instantiate");
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (!no || !no->SpawnWithOwnership(sender, false)) {
    // The object already stands on the server at this point, so it is destroyed again and does not
    // stay behind on the parking spot.
    GetRuntime().Destroy(go);
    return Refuse(sender, personalId, "the network object could not be spawned");
  }
  // Recorded only once the network spawn has succeeded, so failed attempts never count towards the
  // limit.
  mine.push_back(Spawned{go, personalId});
  ++stats_.spawned;
  PersonalVehicle* personal = nullptr;
  // The loop stops at the first component that is a PersonalVehicle. A failed cast assigns null,
  // so the pointer is null afterwards if there is none, and the vehicle then stays in the world
  // without these settings.
  for (const auto& c : go->Components())
    if ((personal = dynamic_cast<PersonalVehicle*>(c.get()))) break;
  if (personal) {
    personal->SetOwnershipSettings(VehicleOwnership{true, sender});
    personal->SetPositionAndRotationFor(sender, spot->position, spot->rotation, personalId);
  }
}

void GarageController::OnDestroyVehicle(eng::Packed<std::uint64_t> objectId, eng::RpcParams params) {
  const eng::ClientId sender = params.SenderClientId;
  auto it = ownedVehicles.find(sender);
  if (it != ownedVehicles.end()) {
    for (auto s = it->second.begin(); s != it->second.end(); ++s) {
      eng::GameObject* go = s->vehicle.Get();
      const eng::NetworkObject* no = go ? go->GetComponent<eng::NetworkObject>() : nullptr;
      // Only the sender's own list is searched, so the id of another client's vehicle or of a free
      // one matches nothing and ends in the refusal below.
      if (!no || no->NetworkObjectId() != objectId.value) continue;
      // Erasing invalidates the iterator, so the loop is left by the return below. The object
      // pointer was read beforehand and is still needed for the removal.
      it->second.erase(s);
      ++stats_.destroyed;
      if (SpawnManager* sm = SpawnManager::Singleton())
        sm->DestroyVehicle(go);
      else if (eng::NetworkObject* n = go->GetComponent<eng::NetworkObject>(); n && n->IsSpawned())
        n->Despawn(true);
      return;
    }
  }
  // The client gets no answer to a refused removal; it is only counted and logged.
  ++stats_.destroyRefused;
  eng::Log::Info("garage: client {} asked to remove object {}, which is not one of its garage vehicles", sender,
                 objectId.value);
}

void RegisterGarageControllerTemplate(eng::Runtime& rt) {
  // BuildGarageWorld instantiates the controller by this same key, so the two must stay equal.
  eng::RegisterNetworkTemplate(rt.Templates(), std::string(kGarageControllerSceneKey), [](eng::GameObject& root) {
    root.SetName(std::string(kGarageControllerSceneKey));
    root.AddComponent<eng::NetworkObject>().SetSceneKey(std::string(kGarageControllerSceneKey));
    root.AddComponent<GarageController>();
  });
}

}  // namespace game
