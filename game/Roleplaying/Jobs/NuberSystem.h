#pragma once
// The taxi job. On the player's own device: going on and off duty, the offers (one at a
// time, each for a while), accepting, cancelling, completing and being paid. On the host:
// spawning and removing the passenger each client asked for, owned by that client.
//
// A ride: accepting asks the host for the passenger (SpawnNPCServerRpc); the host spawns it
// and tells the asking client which object it is (SetNPCValuesClientRpc); that client puts
// it at the pick-up point and gives it its behaviour (NPCPassager), which gets it into the
// player's car when the player stops beside it, out at the destination and walking to it.
// Arriving completes the ride (the host removes the passenger) and the app shows the pay.
//
// Host rules: a passenger index from the network is checked against the list; each client
// has at most one passenger (a new request replaces the old one); only a client's own
// passenger is removed at its request; and when a client leaves, the host removes its
// passenger itself.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/Rpc.h"
#include "engine/net/Serialize.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Roleplaying/Jobs/TaxiJob.h"

namespace game {

class JobMarker;
class NPCPassager;

inline constexpr std::string_view kNuberSystemSceneKey = "NuberSystem";

class NuberSystem : public eng::NetworkBehaviour {
 public:
  static NuberSystem* Instance() { return InstanceSlot().Get(); }

  // ---- Set by the world's builder ----
  TaxiSettings settings;
  float moneyPerMeter = 0.87f;
  std::string NpcIcon = "icon:passenger";
  std::string PointIcon = "icon:destination";
  std::vector<eng::Ref<eng::Transform>> Points;  // pick-ups and destinations (at least 2)
  std::vector<std::string> npcs;                 // passenger templates

  // ---- State ----
  eng::Event<bool> OnAvailableChanged;
  std::map<eng::ClientId, eng::Ref<eng::GameObject>> jobNPC;  // host: each client's passenger
  eng::Ref<eng::GameObject> localNpc;                          // this client's passenger
  std::optional<TaxiJob> activeJob;                            // the accepted ride
  std::optional<TaxiJob> availableJob;                         // the offer shown
  std::optional<TaxiJob> jobFinished;                          // the ride waiting to be paid

  bool available() const { return available_; }
  // On duty starts the offers, off duty stops them and withdraws the offer shown. Going on
  // duty takes the delivery job off duty.
  void SetAvailable(bool value);

  // A new offer between two different points for a drawn passenger (what the offers show).
  std::optional<TaxiJob> DrawJob();
  // The offer becomes the ride (duty ends) and the host is asked for the passenger.
  bool AcceptJob();
  void RefuseJob();
  // Ends the ride (or the wait for the pay: nothing is paid).
  void CancelJob();
  // The passenger has walked to its destination (once per ride).
  void CompleteRide();
  // Collects the pay ("Nuber"), twice the fare for the double choice.
  bool RecieveCash(bool triple);

  // ---- Calls ----
  // Client to host: a passenger of template `i` for the sender.
  eng::ServerRpc<eng::Packed<std::int32_t>> SpawnNPCServerRpc{
      this, &NuberSystem::OnSpawnNPC, {.RatePerSecond = 1, .Burst = 3}};
  // Client to host: remove the sender's passenger.
  eng::ServerRpc<> DestroyNPCServerRpc{this, &NuberSystem::OnDestroyNPC, {.RatePerSecond = 2, .Burst = 4}};
  // Host to the asking client: the passenger's network object id.
  eng::ClientRpc<eng::Packed<std::uint64_t>> SetNPCValuesClientRpc{this, &NuberSystem::OnSetNPCValues};

  // Markers of the ride's points (this device only).
  eng::Ref<JobMarker> pickupMarker, destinationMarker;
  void ShowDestination();

  // Counters for tests and the room's diagnostics.
  struct Stats {
    int spawned = 0, refused = 0, removed = 0, ridesCompleted = 0, paid = 0;
  };
  const Stats& GetStats() const { return stats_; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;

 private:
  void OnSpawnNPC(eng::Packed<std::int32_t> i, eng::RpcParams params);
  void OnDestroyNPC(eng::RpcParams params);
  void OnSetNPCValues(eng::Packed<std::uint64_t> npc);
  // Host: despawns a client's passenger and forgets it.
  void RemovePassenger(eng::ClientId client);
  eng::Routine Offers();
  void WithdrawOffer() { availableJob.reset(); }
  void HideMarkers();
  int Draw(SecondsRange r);

  bool available_ = false;
  eng::RoutineHandle offers_;
  eng::ListenerId disconnectListener_ = 0;
  Stats stats_;

  struct Tag {};
  static eng::Ref<NuberSystem>& InstanceSlot() { return eng::PerRuntime<eng::Ref<NuberSystem>, Tag>(); }
};

// Registers the network template "NuberSystem" (a scene object every peer's world builds, so
// each binds the host's copy to its own).
void RegisterNuberSystemTemplate(eng::Runtime& rt);

}  // namespace game
