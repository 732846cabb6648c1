/*
 * Server calls check a request against the sender and the seat's state, then write the replicated
 * record; that write is what gets a character attached or let go. OnDataChanged reacts to it: it
 * looks the character up, Attach ties it to the seat and starts the animation, and Release undoes
 * this. A reservation comes before: a side reserves, the character's claim uses the reservation
 * up, and a refusal or a timeout cancels it. The seat's reservation fields and the runtime-wide
 * table describe the same reservation, so they have to change together.
 */
#include "game/Vehicles/Vehicle/Seats/Seat.h"

#include <exception>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {

// Which seat each character boarding right now has reserved (server): one at a time.
struct ReservationsTag {};
using Reservations = std::unordered_map<std::uint64_t, eng::Ref<Seat>>;

// What must be clear beside a side for a character to get out there.
constexpr eng::Vec3 kExitSpaceHalfExtents{0.25f, 0.5f, 0.35f};

}  // namespace

// ---- Lifecycle ---------------------------------------------------------------------------------

void Seat::Awake() {
  // Starting empty keeps a second call from listing sides twice. A side under a nested seat finds
  // that seat first and stays with it. The order matters later: GetAvailableSide takes the first
  // clear side.
  sides.clear();
  for (EnterSide* side : GetGameObject().GetComponentsInChildren<EnterSide>(true))
    if (side->GetComponentInParent<Seat>(true) == this) sides.emplace_back(side);
}

void Seat::OnNetworkSpawn() {
  vehicle = GetComponentInParent<Vehicle>(true);
  // The listener survives a despawn and goes only in OnDestroy; without the zero check a second
  // spawn would add another and each change would be handled twice.
  if (dataListener_ == 0)
    dataListener_ = NV_Data.OnValueChanged.Add(
        [this](const SeatValues& last, const SeatValues& current) { OnDataChanged(last, current); });
  // Shown again after being hidden: what the record says now.
  if (started_) OnDataChanged(SeatValues{}, NV_Data.Value());
}

void Seat::Start() {
  // From here on OnNetworkSpawn replays the record itself. Each replay passes an empty previous
  // record, so a free seat with nobody attached raises no exit.
  started_ = true;
  if (!vehicle) vehicle = GetComponentInParent<Vehicle>(true);
  // A peer that joins late attaches whoever sits here already.
  OnDataChanged(SeatValues{}, NV_Data.Value());
  if (IsServer() && lockListener_ == 0)
    lockListener_ = locked.OnValueChanged.Add([this](const bool& last, const bool& now) { OnLockedChanged(last, now); });
}

// Only reads the reference; letting go in full is left to Release, which clears it.
void Seat::OnNetworkDespawning() {
  // The vehicle is going away with people in it: they stay, standing beside it.
  EntityController* e = clientObj_.Get();
  if (!e) return;
  if (eng::NetworkObject* no = e->GetNetworkObject(); no && no->IsSpawned() && e->GetTransform().Parent())
    no->TryRemoveParent(true);
}

void Seat::OnNetworkDespawn() { Release(true); }

void Seat::OnDestroy() {
  // Harmless after a despawn that has already let go: Release then finds nobody attached and
  // returns early.
  Release(true);
  NV_Data.OnValueChanged.Remove(dataListener_);
  locked.OnValueChanged.Remove(lockListener_);
  dataListener_ = lockListener_ = 0;
  // The table belongs to the runtime and outlives the seat. The entry is erased only while it
  // still names this seat, since the character may have been reserved elsewhere meanwhile.
  if (reservedFor_ != 0) {
    auto& reservations = GetRuntime().Static<Reservations, ReservationsTag>();
    if (auto it = reservations.find(reservedFor_); it != reservations.end() && it->second.Get() == this)
      reservations.erase(it);
  }
}

// ---- Queries -----------------------------------------------------------------------------------

Vehicle* Seat::GetVehicle() const {
  if (Vehicle* v = vehicle.Get()) return v;
  // The cached reference is empty until the spawn or Start fills it. The result is not stored, as
  // the method is const.
  return GetComponentInParent<Vehicle>(true);
}

EnterSide* Seat::GetClosestSide(eng::Vec3 position) const {
  try {
    EnterSide* best = nullptr;
    float bestDistance = 0;
    for (const eng::Ref<EnterSide>& ref : sides) {
      EnterSide* side = ref.Get();
      if (!side) continue;
      const float d = eng::Vec3::Distance(side->GetTransform().Position(), position);
      // The first live side is taken at whatever distance, then only a strictly nearer one
      // replaces it: distances 2.0, 1.5, 1.5 give the second side.
      if (!best || d < bestDistance) {
        best = side;
        bestDistance = d;
      }
    }
    return best;
  } catch (const std::exception& e) {
    eng::Log::Error("Error: {}", e.what());
    return nullptr;
  }
}

bool Seat::SideIsClear(const EnterSide& side) const {
  eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(GetRuntime());
  if (!physics) return true;
  const eng::Transform& t = side.GetTransform();
  // The box's half height is 0.5, so beside an upright side it covers 0.5 to 1.5 above the side's
  // origin and a low kerb does not block the exit.
  const eng::Vec3 centre = t.Position() + eng::Vec3::Up() * 1.0f + eng::Vec3::Forward() * 0.1f;
  // Vehicles are left out because the seat's own vehicle stands right beside the box and could
  // block each exit; people do not block one either.
  const eng::LayerMask mask =
      eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kVehicle) & ~eng::Layers::Bit(eng::Layers::kBulletCollider) &
      ~eng::Layers::Bit(eng::Layers::kHuman) & ~eng::Layers::Bit(eng::Layers::kHitbox);
  return physics->OverlapBox(centre, kExitSpaceHalfExtents, t.Rotation(), mask, eng::QueryTriggerInteraction::Ignore)
      .empty();
}

EnterSide* Seat::GetAvailableSide() const {
  try {
    for (const eng::Ref<EnterSide>& ref : sides)
      if (EnterSide* side = ref.Get(); side && SideIsClear(*side)) return side;
    return nullptr;
  } catch (const std::exception& e) {
    eng::Log::Error("Error: {}", e.what());
    return nullptr;
  }
}

EntityController* Seat::Character(std::uint64_t id) const {
  const eng::NetworkManager* net = GetNetworkManager();
  // Id 0 means a free seat and is not looked up. The result is also null for a spawned object that
  // is no character.
  eng::NetworkObject* o = net && id != 0 ? net->GetSpawnedObject(id) : nullptr;
  return o ? o->GetComponent<EntityController>() : nullptr;
}

bool Seat::IsProprietor(eng::ClientId client) const {
  const Vehicle* v = GetVehicle();
  if (!v) return false;
  // This is the owner in the vehicle's settings, not its network owner, which changes with the
  // driver. With hasOwner false nobody is proprietor, so a locked seat then admits no one.
  const VehicleOwnership o = v->GetOwnershipSettings();
  return o.hasOwner && o.Owner == client;
}

// ---- The server's rules --------------------------------------------------------------------------

const char* Seat::BoardingRefusal(std::uint64_t entity, eng::ClientId sender, bool viaSide) const {
  // The first broken rule gives the reason. The result is a string in each case, so callers test
  // its first character, not the pointer.
  const EntityController* e = Character(entity);
  if (!e) return "no such character";
  if (e->OwnerClientId() != sender) return "the character is not the sender's";
  if (IsLocked() && !IsProprietor(sender)) return "the seat is locked";
  if (IsOccupied()) return "the seat is taken";
  // The character holding the reservation may set the cooldown before its claim arrives, so the
  // claim itself, with viaSide false, must not be refused for it.
  if (viaSide && onCooldown.Value()) return "someone is climbing in";
  if (reservedFor_ != 0 && reservedFor_ != entity) return "the seat is someone else's already";
  const HumanStateMachineBase* sm = e->HumanStateMachine();
  if (!sm || sm->CurrentState() != HumanStates::Default) return "the character is not on foot";
  if (e->TargetSeat()) return "the character sits somewhere";
  const auto& reservations = GetRuntime().Static<Reservations, ReservationsTag>();
  // An entry whose seat no longer exists does not count, nor does one for this seat.
  if (auto it = reservations.find(entity); it != reservations.end() && it->second && it->second.Get() != this)
    return "the character is boarding another seat";
  const Vehicle* v = GetVehicle();
  if (!v) return "the seat has no vehicle";
  if (eng::Vec3::Distance(e->GetTransform().Position(), v->GetTransform().Position()) >
      kBoardingRadius + kBoardingReachMargin)
    return "the character is too far from the vehicle";
  return "";
}

void Seat::Reserve(std::uint64_t entity, EnterSide& side) {
  // Nothing is checked here and an earlier reservation is overwritten, so BoardingRefusal has to
  // pass first.
  reservedFor_ = entity;
  reservedBy_ = &side;
  GetRuntime().Static<Reservations, ReservationsTag>()[entity] = this;
  // The new serial retires older timers, even for the same character. Reserved at 10 s and again
  // at 13 s, the first timer sees the changed serial and quits instead of cancelling at 15 s; the
  // second runs to 18 s.
  StartRoutine(ReservationTimeout(entity, ++reservationSerial_));
}

void Seat::CancelReservation(std::uint64_t entity) {
  // Another character's reservation is left alone, and id 0 cancels nothing.
  if (reservedFor_ == 0 || reservedFor_ != entity) return;
  // Fetched before the fields are cleared, because the side is still needed to send the
  // cancellation.
  EnterSide* side = reservedBy_.Get();
  reservedFor_ = 0;
  reservedBy_.Reset();
  auto& reservations = GetRuntime().Static<Reservations, ReservationsTag>();
  if (auto it = reservations.find(entity); it != reservations.end() && it->second.Get() == this) reservations.erase(it);
  if (side && side->IsSpawned()) side->CancelEnterSeatClientRpc(entity);
}

eng::Routine Seat::ReservationTimeout(std::uint64_t entity, std::uint64_t serial) {
  const double until = GetRuntime().Time().GameTime() + kReservationSeconds;
  // Also ends without cancelling once the claim has cleared reservedFor_.
  while (reservationSerial_ == serial && reservedFor_ == entity) {
    // A character that went away (its player left mid-boarding) frees the seat at once.
    if (!Character(entity)) {
      CancelReservation(entity);
      co_return;
    }
    if (GetRuntime().Time().GameTime() >= until) {
      eng::Log::Info("{}: the boarding of {} was never claimed; called off", GetGameObject().Name(), entity);
      CancelReservation(entity);
      co_return;
    }
    co_await eng::NextPhysicsStep();
  }
}

// ---- Server calls ------------------------------------------------------------------------------

void Seat::OnEnterSeatServer(eng::Packed<std::uint64_t> objId, eng::RpcParams params) {
  const std::uint64_t id = objId.value;
  const eng::ClientId sender = params.SenderClientId;
  // The rules are checked again in full, as the seat or the character may have changed since the
  // side accepted the boarding.
  if (const char* why = BoardingRefusal(id, sender, false); *why) {
    const EntityController* e = Character(id);
    if (!e || e->OwnerClientId() != sender)
      eng::Log::Info("{}: client {} asked for a seat for character {}: {}", GetGameObject().Name(), sender, id, why);
    // The boarding this character was reserved for is off on every peer.
    CancelReservation(id);
    return;
  }
  EntityController* e = Character(id);
  // Cleared by hand rather than through CancelReservation, which would tell the peers that the
  // boarding is off.
  if (reservedFor_ == id) {
    reservedFor_ = 0;
    reservedBy_.Reset();
    auto& reservations = GetRuntime().Static<Reservations, ReservationsTag>();
    if (auto it = reservations.find(id); it != reservations.end() && it->second.Get() == this) reservations.erase(it);
  }
  NV_Data = SeatValues{true, id};
  Vehicle* v = GetVehicle();
  eng::NetworkObject* car = v ? v->GetNetworkObject() : nullptr;
  // Skipped when the client already owns the vehicle, as when its last driver gets back in.
  if (willGrantOwnership && car && car->OwnerClientId() != e->OwnerClientId()) car->ChangeOwnership(e->OwnerClientId());
  if (eng::NetworkObject* no = e->GetNetworkObject(); no && car) no->TrySetParent(car, true);
}

void Seat::OnExitSeatServer(eng::RpcParams params) {
  // A repeated request finds the seat free already and ends quietly.
  if (!IsOccupied()) return;
  const eng::ClientId sender = params.SenderClientId;
  const EntityController* e = Character(entityOccuping());
  const Vehicle* v = GetVehicle();
  const bool occupantsOwner = e && e->OwnerClientId() == sender;
  const bool vehiclesOwner = v && v->OwnerClientId() == sender;
  if (!occupantsOwner && !vehiclesOwner) {
    eng::Log::Info("{}: client {} asked to free a seat it has no say over", GetGameObject().Name(), sender);
    return;
  }
  Free();
}

void Seat::OnSetCooldownServer(bool value, eng::RpcParams params) {
  // Only the one climbing in (or reserved to) says when the climb-in starts and ends.
  const std::uint64_t claimant = IsOccupied() ? entityOccuping() : reservedFor_;
  // With the seat neither occupied nor reserved the claimant is 0, which finds no character, so
  // the call is refused.
  const EntityController* e = Character(claimant);
  if (!e || e->OwnerClientId() != params.SenderClientId) {
    eng::Log::Info("{}: client {} set the cooldown of a seat it is not climbing into", GetGameObject().Name(),
                   params.SenderClientId);
    return;
  }
  onCooldown = value;
}

void Seat::OnLockSeatServer(bool value, eng::RpcParams params) {
  if (!IsProprietor(params.SenderClientId)) return;
  // The server's lock listener reacts to the change and sends out an occupant who is not the
  // proprietor.
  locked = value;
}

void Seat::Free() {
  // Flag and id change in one write, so no peer sees a free seat that still names an occupant.
  NV_Data = SeatValues{false, 0};
  // A seat somebody never finished climbing into is usable again.
  onCooldown = false;
}

// ---- Locking an occupant out (server) ------------------------------------------------------------

void Seat::OnLockedChanged(bool, bool now) {
  if (!now || !IsOccupied()) return;
  const std::uint64_t occupant = entityOccuping();
  const EntityController* e = Character(occupant);
  if (!e || IsProprietor(e->OwnerClientId())) return;
  if (EnterSide* side = GetAvailableSide()) {
    // The record is not touched here; the seat counts as occupied until Free runs.
    side->ExitSeatClientRpc(occupant);
    return;
  }
  // Lock, unlock and lock again within half a second would leave the first wait running, since it
  // wakes to a locked seat with the same occupant. Stopping it keeps a single wait.
  StopRoutine(ejection_);
  ejection_ = StartRoutine(WaitSeatToBecomeAvailable(occupant));
}

eng::Routine Seat::WaitSeatToBecomeAvailable(std::uint64_t occupant) {
  while (true) {
    // The pause comes first because the caller has just found no clear side.
    co_await eng::WaitForSeconds(0.5f);
    // Somebody else sits here now, or the seat was opened again: nothing to do.
    if (!IsOccupied() || entityOccuping() != occupant || !IsLocked()) co_return;
    if (EnterSide* side = GetAvailableSide()) {
      side->ExitSeatClientRpc(occupant);
      co_return;
    }
  }
}

// ---- Every peer: the record ---------------------------------------------------------------------

void Seat::OnDataChanged(const SeatValues& last, const SeatValues& current) {
  if (current.IsOccupied) {
    // Somebody else was attached here (a record that skipped the free state): let go first.
    if (EntityController* e = clientObj_.Get(); e && e->NetworkObjectId() != current.EntityOccupied) Release(false);
    // The right character is attached already, as when the record is replayed; attaching again
    // would add a second listener and raise the events twice.
    if (clientObj_) return;
    StopRoutine(lookup_);
    lookup_ = StartRoutine(WaitUntilItsNotNull(current.EntityOccupied));
    return;
  }
  // A lookup still running would be searching for someone who has left.
  StopRoutine(lookup_);
  // Either sign of an occupant is enough: a replay passes an empty previous record, yet a
  // character still attached must be let go.
  if (!last.IsOccupied && !clientObj_) return;
  OnExitSeat.Raise();
  try {
    // Runs before Release so that the hook can still reach the character through ClientObj(). An
    // exception is logged and must not keep the character attached.
    OnExit();
  } catch (const std::exception& e) {
    eng::Log::Exception(e);
  }
  Release(false);
}

eng::Routine Seat::WaitUntilItsNotNull(std::uint64_t id) {
  // The record can arrive before the character has spawned on this peer, hence one try per physics
  // step. After 100 failures nobody is attached until the record changes or is replayed.
  for (int attempt = 0; attempt < kLookupAttempts; ++attempt) {
    if (EntityController* e = Character(id)) {
      // The record is read again, as it may name someone else by now.
      if (NV_Data.Value().EntityOccupied == id) Attach(*e);
      co_return;
    }
    co_await eng::NextPhysicsStep();
  }
}

void Seat::Attach(EntityController& e) {
  // Set before the events and OnEnter, so their handlers already see the character.
  clientObj_ = &e;
  destroyedListener_ = e.OnDestroyed.Add([this] { OnEntitySatOnDestroyed(); });
  e.SetTargetSeat(this);
  e.OnEnterSeat.Raise(this);
  if (Controller)
    if (auto* layers = e.GetComponent<AnimatorController>()) layers->SetRuntimeAnimatorController(Controller);
  OnEnterSeat.Raise();
  try {
    OnEnter();
  } catch (const std::exception& ex) {
    eng::Log::Exception(ex);
  }
  StopRoutine(animation_);
  // Started after OnEnter, so the routine finds whatever that hook has set up.
  animation_ = StartRoutine(UpdateAnimation());
}

void Seat::Release(bool vehicleGone) {
  EntityController* e = clientObj_.Get();
  clientObj_.Reset();
  // Stopped before the null check: when the character was destroyed, clientObj_ is already empty
  // and its animation would otherwise run on.
  StopRoutine(animation_);
  if (!e) return;
  e->OnDestroyed.Remove(destroyedListener_);
  destroyedListener_ = 0;
  // The character already belongs to another seat, or to none; clearing its target or its parent
  // now would undo that.
  if (e->TargetSeat() != this) return;
  if (vehicleGone)
    if (RiggingController* rig = e->RiggingController()) rig->ResetTargets();
  e->SetTargetSeat(nullptr);
  e->OnExitSeat.Raise(this);
  eng::NetworkObject* no = e->GetNetworkObject();
  if (IsServer() && no && no->IsSpawned() && e->GetTransform().Parent()) no->TryRemoveParent(true);
  // Only the character's owner moves it, and only when the vehicle is gone; after an ordinary exit
  // its position is left alone here.
  if (vehicleGone && e->IsOwner() && !e->IsDestroying() && !e->GetGameObject().IsDestroying()) {
    // Standing beside it, on the ground, where the nearest way out was.
    if (EnterSide* side = GetClosestSide(e->GetTransform().Position())) {
      eng::Vec3 at = side->GetTransform().Position();
      if (eng::PhysicsWorld* physics = eng::PhysicsWorld::Of(GetRuntime())) {
        eng::RaycastHit hit;
        const eng::LayerMask mask = eng::Layers::kAll & ~eng::Layers::Bit(eng::Layers::kHuman) &
                                    ~eng::Layers::Bit(eng::Layers::kVehicle) & ~eng::Layers::Bit(eng::Layers::kHitbox) &
                                    ~eng::Layers::Bit(eng::Layers::kBulletCollider);
        // The ray starts 1 above the side and reaches 3 down. For a side at height 5 it searches
        // from 6 to 3: ground at 4.2 puts the character there, and no hit leaves it at 5.
        if (physics->Raycast(at + eng::Vec3::Up() * 1.0f, eng::Vec3::Down(), hit, 3.0f, mask)) at.y = hit.Point.y;
      }
      // Only the side's yaw is kept, so the character stands upright even beside an overturned
      // vehicle.
      e->GetTransform().SetPositionAndRotation(at, eng::Quat::Euler(0, side->GetTransform().Rotation().EulerAngles().y, 0));
    }
  }
}

void Seat::OnEntitySatOnDestroyed() {
  // The one seated here is gone (its player left): the seat is free.
  clientObj_.Reset();
  // The id is only forgotten, not removed, because the event goes away with the character.
  destroyedListener_ = 0;
  // Only the server may write the record; the other peers finish letting go when its change
  // reaches them.
  if (IsServer() && IsSpawned() && IsOccupied()) Free();
}

}  // namespace game
