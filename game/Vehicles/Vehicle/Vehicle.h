#pragma once
// The networked vehicle: what every car and motorcycle shares. One per vehicle, on its root,
// beside the kind's own component (Car, Motorcycle).
//
// Physics run only on the owner of the vehicle's network object (the client that spawned it,
// later whoever takes the driver's seat). The owner publishes the pose and forward speed
// (`info`) every physics step; every other peer keeps the body kinematic and glides the root
// from one update to the next (VehicleGlide: one tick apart, a little later on an uneven
// link).
//
// Also here: the per-vehicle input record the driving controls write, the tank
// (NV_FuelAmount, a fraction of FuelCapacity), the seats' lock state, the boarding volume that
// tells a nearby local character it can get in, the far-away flag (Distant) effect components
// sleep on, and the placement message that puts a freshly spawned vehicle in place on its
// owner's device and gives it its save path.
//
// Garage numbers: a vehicle from the garage carries its position in the owner's list as
// personalId; every other vehicle (the spawn menu's, the cars parked in the street) carries
// kFreeVehiclePersonalId, has no save path and stores nothing, so it can never overwrite an
// owned vehicle's fuel, wheels or paint, nor free an owned vehicle's garage slot.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/physics/PhysicsTypes.h"
#include "game/Vehicles/Vehicle/VehicleGlide.h"
#include "game/Vehicles/Vehicle/VehicleInfo.h"
#include "game/Vehicles/Vehicle/VehicleInputSystem.h"

namespace eng {
class Rigidbody;
}

namespace game {

class EntityController;
class Seat;
class Engine;
class VehicleEletricSystem;

enum class VehicleKind : std::uint8_t { Car, Motorcycle };

// Which seats others may use (wire: 32-bit).
enum class VehicleLockState : std::int32_t { Locked = 0, Passagers = 1, Unlocked = 2 };

// Who owns the vehicle as property (the player who spawned it), not necessarily its current
// network owner. Wire layout: hasOwner (1 byte), Owner (uint64, 8 bytes little-endian).
struct VehicleOwnership {
  bool hasOwner = false;
  std::uint64_t Owner = 0;

  template <typename S>
  void Serialize(S& s) {
    s(hasOwner);
    s(Owner);
  }
  bool operator==(const VehicleOwnership&) const = default;
};

// The personal id of a vehicle that is not a garage's.
inline constexpr std::uint16_t kFreeVehiclePersonalId = 0xFFFF;
// What an honest owner can write: speeds (positions stay inside the room's world).
inline constexpr float kMaxVehicleSpeed = 150.0f;  // m/s (540 km/h)
// The local character farther than this makes a vehicle Distant (metres).
inline constexpr float kDistantRadius = 60.0f;
// Below this forward speed a driver who gets out leaves the handbrake on (m/s).
inline constexpr float kHandbrakeOnExitSpeed = 4.0f;

// The customization and tail-waste components of a vehicle, as the placement reaches them.
class SavedVehiclePart {
 public:
  virtual ~SavedVehiclePart() = default;
  // Loads what is stored under the vehicle's save path.
  virtual void LoadSaved() = 0;
};

class Vehicle : public eng::NetworkBehaviour, public eng::TriggerListener {
 public:
  virtual VehicleKind Kind() const = 0;
  // The free seat a character who wants to enter should walk to, or none: the nearest seat
  // that is free and not locked against the character (a later seat wins only when strictly
  // nearer).
  virtual Seat* FindClosestSeatNonOccupied(EntityController& entity);
  // The replicated proprietor record.
  virtual VehicleOwnership GetOwnershipSettings() const { return OwnershipSettings.Value(); }
  // Velocity of the vehicle's body (m/s, world).
  virtual eng::Vec3 BodyVelocity() const;
  // The signed forward speed this peer knows (m/s): the body's on the owner, the replicated
  // one elsewhere (what the characters' states, the passengers and the gauges read).
  float Speed() const { return ForwardSpeed(); }
  VehicleInputSystem& Input() { return input; }
  eng::Rigidbody* Body() const { return body.Get(); }
  // The pitch of a wheelie (degrees; 0 for anything that does not ride on one wheel).
  virtual float AngleOnWheelie() const { return 0; }
  // Simulated on the owner, kinematic elsewhere; runs at start and on every ownership change.
  virtual void TogglePhysics();

  // ---- Replicated -----------------------------------------------------------------------
  eng::NetworkVariable<VehicleInfo> info{this, VehicleInfo{}, eng::NetworkReadPermission::Everyone,
                                         eng::NetworkWritePermission::Owner, eng::NetworkSendMode::LatestPerTick};
  eng::NetworkVariable<VehicleOwnership> OwnershipSettings{this, VehicleOwnership{}, eng::NetworkReadPermission::Everyone,
                                                           eng::NetworkWritePermission::Server};
  // The tank's filling, 0..1.
  eng::NetworkVariable<float> NV_FuelAmount{this, 0.0f, eng::NetworkReadPermission::Everyone,
                                            eng::NetworkWritePermission::Owner};

  // ---- Calls ----------------------------------------------------------------------------
  // Fills the tank by `fuel` (a fraction of it): from the vehicle's driver or proprietor or
  // a player standing by it (the gas station, a fuel can).
  eng::ServerRpc<float> AddFuelServerRpc{this, &Vehicle::OnAddFuelServer, {.RatePerSecond = 2, .Burst = 4}};
  eng::ClientRpc<float> AddFuelClientRpc{this, &Vehicle::OnAddFuelClient};
  // Server to the requesting client: where the new vehicle stands and its garage number.
  eng::ClientRpc<eng::Vec3, eng::Quat, eng::Packed<std::uint16_t>> SetPositionAndRotationClientRpc{
      this, &Vehicle::OnPlacement};

  // ---- Fields ---------------------------------------------------------------------------
  // Index 0 is the driver's seat (found in the vehicle's hierarchy when created).
  std::vector<eng::Ref<Seat>> seats;
  eng::Ref<Engine> engine;
  // A car's brake: the most speed (m/s) full pedal takes away per second. A motorcycle's
  // rear brake strength.
  float brakeforce = 10;
  float handbrakeforce = 25;  // a motorcycle's front brake
  std::uint16_t vehicleId = 0;
  std::uint16_t personalId = kFreeVehiclePersonalId;
  VehicleInputSystem input;
  eng::Ref<VehicleEletricSystem> vehicleEletricSystem;
  eng::Ref<eng::Rigidbody> body;
  // The catalogue's name of this model (the save path's first part).
  std::string catalogueName;
  // Whether the vehicle is the sender's to drive: the spawn manager's proprietor and the
  // network owner may always; anyone else within this distance of it (the gas station).
  float refuelReach = 12.0f;

  // ---- Events ---------------------------------------------------------------------------
  eng::Event<Vehicle*> OnDestroyed;
  // True when the new network owner is this peer's client.
  eng::Event<bool> OnOwnerShipChanged;
  // Raised whenever Distant changes and once at start.
  eng::Event<bool> onDistant;
  // The placement message arrived (SavePath and personalId are set).
  eng::Event<> OnPlaced;

  // ---- Properties -----------------------------------------------------------------------
  const std::string& SavePath() const { return savePath_; }
  bool Distant() const { return distant_; }
  bool Placed() const { return placed_; }
  // The real time the placement message arrived.
  double PlacedAt() const { return placedAt_; }
  float FuelCapacity() const { return fuelCapacity_; }
  void SetFuelCapacity(float capacity);
  VehicleLockState LockState() const { return lockState_; }
  // Stores the state and sends the seats' locks (only the vehicle's network owner sends).
  void SetLockState(VehicleLockState state);
  // The signed forward speed this peer knows: the body's on the owner, the replicated one
  // elsewhere.
  float ForwardSpeed() const;
  // The world's forward axis of the vehicle (a motorcycle's own forward).
  virtual eng::Vec3 Forward() const;

  // The save path for a model, vehicle id, garage number and room mode ("" for a vehicle
  // that is not a garage's).
  static std::string MakeSavePath(const std::string& catalogueName, std::uint16_t vehicleId, std::uint16_t personalId,
                                  std::string_view gameModeName);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;
  void OnNetworkSpawn() override;
  void OnGainedOwnership() override;
  void OnLostOwnership() override;
  void OnOwnershipChanged(eng::ClientId previous, eng::ClientId current) override;
  void OnTriggerEnter(eng::Collider& other) override;
  void OnTriggerExit(eng::Collider& other) override;

 protected:
  // Gives the vehicle its minimap icon; runs when the placement message arrives.
  virtual void SetMinimapIcon();
  // Writes `info` from the body (owner).
  void PublishInfo();
  // Sets the body's interpolation after two physics steps.
  eng::Routine SetInterplation(bool interpolate);

 private:
  void OnAddFuelServer(float fuel, eng::RpcParams params);
  void OnAddFuelClient(float fuel);
  void OnPlacement(eng::Vec3 position, eng::Quat rotation, eng::Packed<std::uint16_t> personal);
  void OnInfoChnaged(const VehicleInfo& last, const VehicleInfo& curr);
  float TickSeconds() const;
  void OnBraking(float value);
  void OnDriverLeft();
  void UpdateDistant();
  // The owned character of this client that `other` belongs to, or none.
  EntityController* LocalCharacterOf(eng::Collider& other) const;

  std::string savePath_;
  bool distant_ = false;
  bool lastDistant_ = false;
  bool placed_ = false;
  double placedAt_ = 0;
  float fuelCapacity_ = 100;
  VehicleLockState lockState_ = VehicleLockState::Passagers;
  VehicleGlide glide_;
  eng::ListenerId infoListener_ = 0, brakeListener_ = 0, driverExitListener_ = 0;
  struct NearCharacter {
    eng::Ref<EntityController> character;
    int overlaps = 0;
  };
  std::vector<NearCharacter> near_;
};

}  // namespace game
