/*
 * Carries a ride through three optional slots on the player's device: availableJob is the offer,
 * accepting copies it to activeJob, and completing moves it to jobFinished until the pay is
 * collected. A routine fills and empties the first slot while on duty. The host side keeps one
 * passenger per client in jobNPC, and requests, replacements and disconnections all go through
 * RemovePassenger. Server calls connect the two sides, so the client checks its ride again when
 * the host's answer arrives.
 */
#include "game/Roleplaying/Jobs/NuberSystem.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"
#include "game/Roleplaying/Jobs/JobMarker.h"
#include "game/Roleplaying/Jobs/NPCPassager.h"

namespace game {

void NuberSystem::Awake() { InstanceSlot() = this; }

void NuberSystem::OnDestroy() {
  // Drops the disconnect listener, which captures this object, even if no despawn came first. The
  // zero check there makes a second call harmless.
  OnNetworkDespawn();
  // Clears the slot only if it still points here, so a newer instance stays registered.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void NuberSystem::OnNetworkSpawn() {
  eng::NetworkManager* net = GetNetworkManager();
  // Only the server listens, and a non-zero id means the listener is already added.
  if (!net || !net->IsServer() || disconnectListener_ != 0) return;
  // A client that leaves takes its passenger with it (and its entry).
  disconnectListener_ = net->OnClientDisconnected.Add([this](eng::ClientId client) { RemovePassenger(client); });
}

void NuberSystem::OnNetworkDespawn() {
  if (disconnectListener_ == 0) return;
  if (eng::NetworkManager* net = GetNetworkManager()) net->OnClientDisconnected.Remove(disconnectListener_);
  disconnectListener_ = 0;
}

// Both ends can be drawn: Range leaves out its upper bound, so 5 to 10 seconds becomes Range(5,
// 11).
int NuberSystem::Draw(SecondsRange r) { return GetRuntime().Rng().Range(r.min, r.max + 1); }

// ---- Duty and offers (the player's device) ---------------------------------------------------

void NuberSystem::SetAvailable(bool value) {
  available_ = value;
  // The old routine stops before a new one starts, so two offer loops never run side by side.
  // Going on duty again simply restarts the wait.
  if (offers_) StopRoutine(offers_);
  offers_ = {};
  if (value) {
    if (IEatDeliverySystem* other = IEatDeliverySystem::Instance(); other && other->available())
      other->SetAvailable(false);
    offers_ = StartRoutine(Offers());
  } else {
    WithdrawOffer();
  }
  OnAvailableChanged.Raise(value);
}

std::optional<TaxiJob> NuberSystem::DrawJob() {
  std::vector<eng::Ref<eng::Transform>> points;
  for (const auto& p : Points)
    if (p) points.push_back(p);
  // Two usable points are also what lets the draw below finish: with a single one, end could never
  // differ from start.
  if (points.size() < 2 || npcs.empty()) {
    eng::Log::Error("taxi: {} points and {} passengers: no ride to offer", points.size(), npcs.size());
    return std::nullopt;
  }
  eng::Random& rng = GetRuntime().Rng();
  const int start = rng.Range(0, static_cast<int>(points.size()));
  int end = start;
  while (end == start) end = rng.Range(0, static_cast<int>(points.size()));
  TaxiJob job;
  job.StartPoint = points[static_cast<std::size_t>(start)];
  job.EndPoint = points[static_cast<std::size_t>(end)];
  job.npc = rng.Range(0, static_cast<int>(npcs.size()));
  job.Distance = eng::Vec3::Distance(job.StartPoint->Position(), job.EndPoint->Position());
  // At the default rate of 0.87 a ride of 100 m is worth 87.
  job.Value = job.Distance * moneyPerMeter;
  return job;
}

// Alternates a drawn wait with a drawn display time. If duty has ended or a ride is active, the
// loop withdraws the offer, reports off duty and finishes.
eng::Routine NuberSystem::Offers() {
  while (true) {
    if (!available_ || activeJob) {
      WithdrawOffer();
      available_ = false;
      OnAvailableChanged.Raise(false);
      co_return;
    }
    co_await eng::WaitForRealSeconds(static_cast<float>(Draw(settings.offerWait)));
    // Things may have changed during the wait; going back to the top lets the exit branch clean
    // up.
    if (!available_ || activeJob) continue;
    availableJob = DrawJob();
    co_await eng::WaitForRealSeconds(static_cast<float>(Draw(settings.offerShown)));
    WithdrawOffer();
  }
}

bool NuberSystem::AcceptJob() {
  // A finished ride still waiting for its pay blocks the next one, since jobFinished holds only
  // one.
  if (!availableJob || activeJob || jobFinished) return false;
  // Copied before duty ends, because SetAvailable(false) clears availableJob.
  activeJob = availableJob;
  SetAvailable(false);  // no further offers while working
  SpawnNPCServerRpc(eng::Packed<std::int32_t>(activeJob->npc));
  if (JobMarker* m = pickupMarker.Get()) {
    m->GetTransform().SetPosition(activeJob->StartPoint->Position());
    m->Show(true);
  }
  return true;
}

void NuberSystem::RefuseJob() { WithdrawOffer(); }

void NuberSystem::HideMarkers() {
  if (JobMarker* m = pickupMarker.Get()) m->Show(false);
  if (JobMarker* m = destinationMarker.Get()) m->Show(false);
}

// Called when the passenger boards: the pick-up marker gives way to the one at the ride's end
// point.
void NuberSystem::ShowDestination() {
  if (JobMarker* m = pickupMarker.Get()) m->Show(false);
  if (JobMarker* m = destinationMarker.Get(); m && activeJob && activeJob->EndPoint) {
    m->GetTransform().SetPosition(activeJob->EndPoint->Position());
    m->Show(true);
  }
}

void NuberSystem::CancelJob() {
  if (activeJob) {
    // With the ride cleared, an answer from the host that arrives late is ignored by
    // OnSetNPCValues.
    activeJob.reset();
    localNpc.Reset();
    DestroyNPCServerRpc();
  }
  HideMarkers();
}

void NuberSystem::CompleteRide() {
  if (!activeJob) return;  // cancelled, or already complete
  jobFinished = activeJob;
  activeJob.reset();
  localNpc.Reset();
  ++stats_.ridesCompleted;
  DestroyNPCServerRpc();
  HideMarkers();
}

bool NuberSystem::RecieveCash(bool triple) {
  if (!jobFinished) return false;
  // A fare of 87 pays 87, or 174 when the flag is set.
  const float pay = jobFinished->Value * (triple ? 2.0f : 1.0f);
  // Emptied before the payment, so a second call finds nothing to pay; a failed payment is not
  // retried.
  jobFinished.reset();  // the panel goes whatever happens next
  try {
    if (!MoneyController::AddMoney({"Nuber", pay})) return false;
  } catch (const std::exception& e) {
    eng::Log::Exception(fmt::format("taxi: paying the ride: {}", e.what()));
    return false;
  }
  ++stats_.paid;
  return true;
}

void NuberSystem::Update() {
  // One job at a time: the delivery job on duty takes this one off.
  if (available_)
    if (IEatDeliverySystem* other = IEatDeliverySystem::Instance(); other && other->available() && Player::Owner())
      SetAvailable(false);
}

// ---- The passenger (host) --------------------------------------------------------------------

void NuberSystem::OnSpawnNPC(eng::Packed<std::int32_t> packed, eng::RpcParams params) {
  const eng::ClientId sender = params.SenderClientId;
  const std::int32_t i = packed.value;
  // Checked before the old passenger is removed, so a refused request leaves the current one in
  // place. The negative test comes first because the cast would turn -1 into a huge index.
  if (i < 0 || static_cast<std::size_t>(i) >= npcs.size()) {
    ++stats_.refused;
    eng::Log::Error("taxi: client {} asked for passenger {}, which does not exist", sender, i);
    return;
  }
  RemovePassenger(sender);  // one passenger per client
  eng::GameObject* go = GetRuntime().Instantiate(npcs[static_cast<std::size_t>(i)]);
  if (!go) return;  // the runtime logged the unknown template
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (!no || !no->SpawnWithOwnership(sender, true)) {
    eng::Log::Error("taxi: passenger '{}' could not be spawned for client {}", npcs[static_cast<std::size_t>(i)], sender);
    // An object that failed to spawn is destroyed here and never entered in jobNPC.
    GetRuntime().Destroy(go);
    return;
  }
  jobNPC[sender] = go;
  ++stats_.spawned;
  eng::Log::Info("Spawned NPC");
  SetNPCValuesClientRpc.Send({sender}, eng::Packed<std::uint64_t>(no->NetworkObjectId()));
}

void NuberSystem::OnDestroyNPC(eng::RpcParams params) { RemovePassenger(params.SenderClientId); }

void NuberSystem::RemovePassenger(eng::ClientId client) {
  auto it = jobNPC.find(client);
  if (it == jobNPC.end()) return;
  eng::GameObject* go = it->second.Get();
  // The pointer is taken first, then the entry goes even if the object is already gone, so the
  // client can ask again.
  jobNPC.erase(it);
  if (!go || go->IsDestroying()) return;
  ++stats_.removed;
  eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
  if (no && no->IsSpawned())
    no->Despawn(true);
  else
    GetRuntime().Destroy(go);
}

// ---- The passenger (the asking client) -------------------------------------------------------

void NuberSystem::OnSetNPCValues(eng::Packed<std::uint64_t> id) {
  // The ride may have been cancelled, or the passenger removed, before this arrived.
  if (!activeJob || !activeJob->StartPoint || !activeJob->EndPoint) return;
  eng::NetworkManager* net = GetNetworkManager();
  eng::NetworkObject* no = net ? net->GetSpawnedObject(id.value) : nullptr;
  // Only the owner may go on, as the passenger's AI steps run on the owning client alone.
  if (!no || no->IsDestroying() || !no->IsOwner()) return;
  eng::GameObject& go = no->GetGameObject();
  Player* player = Player::Owner();
  EntityController* driver = player ? player->EntityController() : nullptr;
  if (!driver) return;
  localNpc = &go;
  go.GetTransform().SetPositionAndRotation(activeJob->StartPoint->Position(), activeJob->StartPoint->Rotation());
  NPCPassager* passenger = go.GetComponent<NPCPassager>();
  // Added only if the template lacks it. Until destination and targetEntity are set below, the
  // passenger finds no driven vehicle and stands still.
  if (!passenger) passenger = &go.AddComponent<NPCPassager>();
  passenger->destination = activeJob->EndPoint;
  passenger->targetEntity = driver;
}

// ---- Template --------------------------------------------------------------------------------

void RegisterNuberSystemTemplate(eng::Runtime& rt) {
  eng::RegisterNetworkTemplate(rt.Templates(), std::string(kNuberSystemSceneKey), [](eng::GameObject& root) {
    root.SetName(std::string(kNuberSystemSceneKey));
    // The scene key matches the template's name.
    root.AddComponent<eng::NetworkObject>().SetSceneKey(std::string(kNuberSystemSceneKey));
    root.AddComponent<NuberSystem>();
  });
}

}  // namespace game
