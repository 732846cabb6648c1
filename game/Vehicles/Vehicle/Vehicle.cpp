/*
 * Runs one networked vehicle on every peer, with the network owner simulating it and the others
 * following. Each physics step the owner writes pose and signed speed into `info`; elsewhere the
 * change listener feeds that value to `glide_`, and Update() moves the root from it. Ownership
 * changes clear the glide and switch the body between simulated and kinematic. Awake() must gather
 * the body and seats before Start() publishes, sends locks and toggles physics. The placement
 * message later supplies the save path and garage number, which OnDestroy() uses to take the
 * vehicle out of the garage's records again.
 */
#include "game/Vehicles/Vehicle/Vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/Validation.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

namespace {

bool Finite(eng::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* d = rt.GetSubsystem<eng::Device>();
  return d ? &d->Settings() : nullptr;
}

// False on a process that is not a client, even when the ids match, so a pure server never counts
// as the proprietor or the new owner.
bool LocalClientIs(const eng::NetworkBehaviour& b, std::uint64_t client) {
  const eng::NetworkManager* net = b.GetNetworkManager();
  return net && net->IsClient() && net->LocalClientId() == client;
}

}  // namespace

// ---- Values an owner may write --------------------------------------------------------------

void Vehicle::Awake() {
  // Limits what an owner may write. The speed is signed, so its magnitude is tested: -150 passes
  // and 151 does not. The finite test stands first because NaN and infinity are no usable speeds.
  info.Validate([](const VehicleInfo& i) {
    return std::isfinite(i.velocity) && std::fabs(i.velocity) <= kMaxVehicleSpeed &&
           eng::net::IsInsideWorld(i.Position) && eng::net::IsRotation(i.Rotation);
  });
  NV_FuelAmount.Validate(eng::net::InRange(0.0f, 1.0f));
  body = GetComponent<eng::Rigidbody>();
  vehicleEletricSystem = GetComponent<VehicleEletricSystem>();
  // The vehicle stays in the world when the client that owns its network object disconnects.
  if (eng::NetworkObject* no = GetComponent<eng::NetworkObject>()) no->DontDestroyWithOwner = true;
  brakeListener_ = input.OnBrakeChanged.Add([this](float value) { OnBraking(value); });
  seats.clear();
  // The order in which the seats are collected fixes their indices, and index 0 is treated as the
  // driver's seat from here on, by the exit listener below and by SetLockState().
  for (Seat* s : GetGameObject().GetComponentsInChildren<Seat>(true)) seats.emplace_back(s);
  if (!seats.empty())
    if (Seat* driver = seats[0].Get()) driverExitListener_ = driver->OnExitSeat.Add([this] { OnDriverLeft(); });
  distant_ = false;
}

void Vehicle::Start() {
  if (IsOwner()) PublishInfo();
  infoListener_ =
      info.OnValueChanged.Add([this](const VehicleInfo& last, const VehicleInfo& curr) { OnInfoChnaged(last, curr); });
  if (IsOwner()) SetLockState(lockState_);
  TogglePhysics();
  // UpdateDistant() raises this event only on a change, so listeners get their first value here.
  onDistant.Raise(distant_);
}

void Vehicle::OnNetworkSpawn() {}

void Vehicle::OnDestroy() {
  info.OnValueChanged.Remove(infoListener_);
  input.OnBrakeChanged.Remove(brakeListener_);
  if (!seats.empty())
    if (Seat* driver = seats[0].Get()) driver->OnExitSeat.Remove(driverExitListener_);
  infoListener_ = brakeListener_ = driverExitListener_ = 0;
  // Characters still standing by it forget it through OnDestroyed.
  near_.clear();
  OnDestroyed.Raise(this);
  const VehicleOwnership o = GetOwnershipSettings();
  if (o.hasOwner && LocalClientIs(*this, o.Owner) && personalId != kFreeVehiclePersonalId) {
    GarageVehicles& garage = GarageVehicles::Of(GetRuntime());
    // OnPlacement() keeps the first vehicle registered under a number, so the entry may belong to
    // another one. It is erased only when it is empty or points to this vehicle.
    if (auto it = garage.allVehicles.find(personalId); it != garage.allVehicles.end() && (!it->second || it->second == this))
      garage.allVehicles.erase(it);
    garage.vehiclesSpawned.erase(personalId);
  }
}

// ---- Physics roles ---------------------------------------------------------------------------

eng::Vec3 Vehicle::Forward() const { return GetTransform().Forward(); }

eng::Vec3 Vehicle::BodyVelocity() const {
  const eng::Rigidbody* b = body.Get();
  return b ? b->Velocity() : eng::Vec3{};
}

float Vehicle::ForwardSpeed() const {
  if (IsOwner()) return eng::Vec3::Dot(BodyVelocity(), GetTransform().Forward());
  return info.Value().velocity;
}

// The kinematic switch takes effect at once, while the interpolation mode follows two physics
// steps later through the routine.
void Vehicle::TogglePhysics() {
  const bool owner = IsOwner();
  StartRoutine(SetInterplation(owner));
  if (eng::Rigidbody* b = body.Get()) b->SetIsKinematic(!owner);
}

eng::Routine Vehicle::SetInterplation(bool interpolate) {
  co_await eng::NextPhysicsStep();
  co_await eng::NextPhysicsStep();
  // The body is looked up again after the waits, because it may be gone by the time the routine
  // resumes.
  if (eng::Rigidbody* b = body.Get())
    b->SetInterpolation(interpolate ? eng::RigidbodyInterpolation::Interpolate : eng::RigidbodyInterpolation::None);
}

void Vehicle::OnGainedOwnership() {
  // The glide towards the last owner's pose must not fight the simulation.
  glide_.Reset();
  TogglePhysics();
}

// The glide starts empty, so the root keeps its last simulated pose until the new owner's first
// update arrives.
void Vehicle::OnLostOwnership() {
  glide_.Reset();
  TogglePhysics();
}

void Vehicle::OnOwnershipChanged(eng::ClientId, eng::ClientId current) {
  OnOwnerShipChanged.Raise(LocalClientIs(*this, current));
}

void Vehicle::PublishInfo() {
  const eng::Transform& t = GetTransform();
  const eng::Vec3 f = Forward();
  const eng::Vec3 v = BodyVelocity();
  float speed = 0;
  const float ff = f.SqrMagnitude();
  // Guards the division below against a forward axis of almost no length; the speed is then
  // published as 0.
  if (ff > 1e-12f) {
    // Keeps only the part of the velocity along Forward(), which a subclass may override, then
    // measures it along the root's own axis. With both axes at (0, 0, 1), a velocity of (3, 0, 4)
    // publishes 4, and sideways sliding is left out.
    const eng::Vec3 projected = f * (eng::Vec3::Dot(v, f) / ff);
    speed = eng::Vec3::Dot(projected, t.Forward());
  }
  info = VehicleInfo(speed, t.Position(), t.Rotation());
}

void Vehicle::FixedUpdate() {
  if (IsSpawned()) {
    if (IsOwner()) {
      PublishInfo();
    } else if (eng::Rigidbody* b = body.Get()) {
      b->SetVelocity(GetTransform().Forward() * info.Value().velocity);
    }
  }
  UpdateDistant();
}

void Vehicle::UpdateDistant() {
  // Until the local player has a character there is nobody to be far from.
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  if (!e) return;
  distant_ = eng::Vec3::Distance(e->GetTransform().Position(), GetTransform().Position()) > kDistantRadius;
  // Raised on crossings only: going from 59 m to 61 m raises true once, and moving on to 70 m
  // raises nothing. Exactly 60 m still counts as near.
  if (distant_ != lastDistant_) onDistant.Raise(distant_);
  lastDistant_ = distant_;
}

// ---- Following the owner ---------------------------------------------------------------------

void Vehicle::OnInfoChnaged(const VehicleInfo&, const VehicleInfo& curr) {
  if (IsOwner()) return;
  glide_.Push(curr, GetRuntime().Time().GameTime(), TickSeconds());
}

float Vehicle::TickSeconds() const {
  const eng::NetworkManager* net = GetNetworkManager();
  // Without a network manager 30 ticks per second are assumed, about 0.033 s each, so the glide
  // still gets a positive tick to divide by.
  return 1.0f / static_cast<float>(net ? net->TickRate() : 30);
}

void Vehicle::Update() {
  if (!IsSpawned() || IsOwner()) return;
  eng::Vec3 position;
  eng::Quat rotation;
  // Advance() returns false until a first update has been pushed, and the root then stays where it
  // is.
  if (glide_.Advance(GetRuntime().Time().DeltaTime(), TickSeconds(), position, rotation))
    GetTransform().SetPositionAndRotation(position, rotation);
}

// ---- Fuel -----------------------------------------------------------------------------------

void Vehicle::SetFuelCapacity(float capacity) {
  if (std::isfinite(capacity) && capacity > 0) fuelCapacity_ = capacity;
}

// The server only decides whether the sender may refuel. The tank is writable by the network owner
// alone, so the accepted amount goes out as a client call and OnAddFuelClient() applies it there.
void Vehicle::OnAddFuelServer(float fuel, eng::RpcParams params) {
  // NaN compares false with everything and would slip past the `<= 0` test, hence the separate
  // finite check.
  if (!std::isfinite(fuel) || fuel <= 0) return;
  const eng::ClientId sender = params.SenderClientId;
  const VehicleOwnership o = GetOwnershipSettings();
  bool allowed = sender == OwnerClientId() || (o.hasOwner && o.Owner == sender);
  // Distance matters only for a sender who is neither network owner nor proprietor. One without a
  // player object stays refused.
  if (!allowed)
    if (const eng::NetworkManager* net = GetNetworkManager())
      if (const eng::NetworkObject* character = net->GetPlayerObject(sender))
        allowed = eng::Vec3::Distance(character->GetTransform().Position(), GetTransform().Position()) <= refuelReach;
  if (!allowed) {
    eng::Log::Info("vehicle {}: fuel from client {}, who is not by it, refused", GetGameObject().Name(), sender);
    return;
  }
  AddFuelClientRpc(std::min(fuel, 1.0f));
}

void Vehicle::OnAddFuelClient(float fuel) {
  if (!IsOwner() || !std::isfinite(fuel)) return;
  // A tank at 0.75 given 0.5 ends at 1, not 1.25.
  NV_FuelAmount = std::clamp(NV_FuelAmount.Value() + fuel, 0.0f, 1.0f);
}

// ---- Placement ------------------------------------------------------------------------------

std::string Vehicle::MakeSavePath(const std::string& name, std::uint16_t vehicleId, std::uint16_t personal,
                                  std::string_view gameModeName) {
  if (personal == kFreeVehiclePersonalId) return {};
  // Stored values are found again only under this exact string, so changing the order or form of
  // its parts loses what players have saved.
  return name + std::to_string(vehicleId) + std::to_string(personal) + std::string(gameModeName);
}

void Vehicle::OnPlacement(eng::Vec3 position, eng::Quat rotation, eng::Packed<std::uint16_t> personal) {
  if (!Finite(position) || !eng::net::IsRotation(rotation)) {
    eng::Log::Error("vehicle {}: placement at a pose that is not finite; ignored", GetGameObject().Name());
    return;
  }
  const GameMode mode = ServerInstanceManager::CurrentConfig().GameMode;
  // Must be set before the parts load below, since they read what is stored under this path.
  savePath_ = MakeSavePath(catalogueName, vehicleId, personal.value, GameModeName(mode));
  GetTransform().SetPositionAndRotation(position, rotation.Normalized());
  personalId = personal.value;
  for (const auto& c : GetGameObject().Components())
    if (auto* part = dynamic_cast<SavedVehiclePart*>(c.get())) {
      // One part that fails to load is logged, and the other parts and the rest of the placement
      // still go ahead.
      try {
        part->LoadSaved();
      } catch (const std::exception& e) {
        eng::Log::Exception(e);
      }
    }
  SetMinimapIcon();
  if (personalId != kFreeVehiclePersonalId) {
    // A second registration under the same number is ignored.
    GarageVehicles::Of(GetRuntime()).allVehicles.emplace(personalId, this);
  }
  float fuel = 1;
  // Outside roleplay, or without a save path, the tank starts full. The path check also keeps
  // vehicles with no garage number from sharing a bare "Fuel" key.
  if (mode == GameMode::RoleplayMode && !savePath_.empty())
    if (const eng::StoredSettings* s = Settings(GetRuntime())) fuel = std::clamp(s->GetFloat(savePath_ + "Fuel", 1.0f), 0.0f, 1.0f);
  if (IsOwner()) NV_FuelAmount = fuel;
  // Set before OnPlaced is raised, so its listeners already see the vehicle as placed.
  placed_ = true;
  placedAt_ = GetRuntime().Time().RealTime();
  OnPlaced.Raise();
}

void Vehicle::SetMinimapIcon() {
  MinimapIcon* icon = GetComponent<MinimapIcon>();
  if (!icon) icon = &GetGameObject().AddComponent<MinimapIcon>();
  const SpawnManager* sm = SpawnManager::Singleton();
  icon->icon = sm ? (Kind() == VehicleKind::Car ? sm->PersonalCarIcon : sm->PersonalBikeIcon) : std::string();
  icon->willDissapear = false;
}

// ---- Locks, seats, the driver ---------------------------------------------------------------

void Vehicle::SetLockState(VehicleLockState state) {
  // Stored on whichever peer calls this, but only the network owner goes on to send the locks.
  lockState_ = state;
  if (!IsOwner()) return;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    Seat* seat = seats[i].Get();
    if (!seat || !seat->IsSpawned()) continue;
    bool locked = false;
    switch (state) {
      case VehicleLockState::Locked: locked = true; break;
      // Locks the driver's seat alone and leaves the others open to passengers.
      case VehicleLockState::Passagers: locked = i == 0; break;
      case VehicleLockState::Unlocked: locked = false; break;
    }
    seat->LockSeatServerRpc(locked);
  }
}

Seat* Vehicle::FindClosestSeatNonOccupied(EntityController& entity) {
  const VehicleOwnership o = GetOwnershipSettings();
  const bool proprietor = o.hasOwner && entity.OwnerClientId() == o.Owner;
  const eng::Vec3 at = entity.GetTransform().Position();
  Seat* best = nullptr;
  float bestDistance = 0;
  for (const eng::Ref<Seat>& ref : seats) {
    Seat* s = ref.Get();
    if (!s || s->IsOccupied()) continue;
    // A locked seat remains available to the proprietor, whoever the network owner is at the
    // moment.
    if (s->IsLocked() && !proprietor) continue;
    const float d = eng::Vec3::Distance(s->GetTransform().Position(), at);
    // The first usable seat is taken whatever its distance, so the initial 0 is never compared.
    // Distances of 2, 1.5 and 1.5 select the second seat.
    if (!best || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

void Vehicle::OnDriverLeft() {
  // Has to come before the handbrake is set, because it zeroes HandBrake too. It also releases the
  // brake, which reaches OnBraking() through the event if the brake was pressed.
  input.ResetValues();
  if (info.Value().velocity < kHandbrakeOnExitSpeed) input.HandBrake = 1;
}

void Vehicle::OnBraking(float value) {
  if (!IsOwner()) return;
  // Uses the event's argument, because input.Brake() still returns the old value while the event
  // is being raised.
  if (VehicleEletricSystem* e = vehicleEletricSystem.Get()) e->SetBraking(value != 0);
}

// ---- The boarding volume --------------------------------------------------------------------

EntityController* Vehicle::LocalCharacterOf(eng::Collider& other) const {
  EntityController* e = other.GetGameObject().GetComponentInParent<EntityController>(true);
  if (!e || !e->IsOwner()) return nullptr;
  return e;
}

void Vehicle::OnTriggerEnter(eng::Collider& other) {
  EntityController* e = LocalCharacterOf(other);
  if (!e) return;
  auto it = std::find_if(near_.begin(), near_.end(), [&](const NearCharacter& n) { return n.character == e; });
  // A character may have several colliders, so overlaps are counted. Two entering give 1, then 2,
  // with one AddVehicleNear() call; the first to leave brings it to 1, and only the second makes
  // the character forget the vehicle.
  if (it != near_.end()) {
    ++it->overlaps;
    return;
  }
  near_.push_back({e, 1});
  e->AddVehicleNear(*this);
}

void Vehicle::OnTriggerExit(eng::Collider& other) {
  EntityController* e = LocalCharacterOf(other);
  if (!e) return;
  auto it = std::find_if(near_.begin(), near_.end(), [&](const NearCharacter& n) { return n.character == e; });
  // An exit with no recorded entry is ignored, so the count never goes below zero.
  if (it == near_.end()) return;
  if (--it->overlaps > 0) return;
  near_.erase(it);
  e->RemoveVehicleNear(*this);
}

}  // namespace game
