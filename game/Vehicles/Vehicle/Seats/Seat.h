#pragma once
// A seat of a vehicle, networked. The seat is the one authority on who sits where: the server
// records the occupant (NV_Data), and every peer, seeing the record change, attaches the
// character (its target seat, its animator, the seat's events) or lets it go, and runs the
// seat's animation routine.
//
// A seat can be locked (then only the vehicle's proprietor may sit in it), is on cooldown
// while its occupant is still climbing in, and the seat that grants ownership (the driver's)
// hands the vehicle's network ownership to whoever sits in it: that is how the driver comes
// to simulate the car. The ownership stays with the last driver's client when the driver
// gets out; when that client leaves the server takes the vehicle back.
//
// The server's rules for taking a seat (the entry side checks them first, the seat again):
// the character exists and is the sender's; it stands within the boarding volume's reach of
// the vehicle (kBoardingRadius plus kBoardingReachMargin); it walks (Default) and sits
// nowhere; the seat is free and, when locked, the sender is the vehicle's proprietor. The
// entry side that accepts a boarding reserves the seat for that character (for
// kReservationSeconds): everyone else is refused at once, and a reservation that is refused
// by the seat or runs out is undone on every peer (the character walks on).
//
// Concrete seats: CarSeat (turns the steering wheel), MotorcycleSeat (the rider's lean),
// MotorcyclePassagerSeat (the pillion holding on to the rider).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "game/Vehicles/Vehicle/Seats/CharacterIKTargets.h"

namespace eng {
class AnimatorOverrideController;
}

namespace game {

class Vehicle;
class EnterSide;
class Door;
class EntityController;

// The concrete kind of a seat, for the character's choice of control screen.
enum class SeatKind : std::uint8_t { Other, Car, Motorcycle, MotorcyclePassenger };

// Who sits in a seat. Wire layout: IsOccupied (1 byte), EntityOccupied (uint64, 8 bytes
// little-endian: the character's network object id, 0 when free).
struct SeatValues {
  bool IsOccupied = false;
  std::uint64_t EntityOccupied = 0;

  template <typename S>
  void Serialize(S& s) {
    s(IsOccupied);
    s(EntityOccupied);
  }
  bool operator==(const SeatValues&) const = default;
};

class Seat : public eng::NetworkBehaviour {
 public:
  // How far beyond the boarding volume (kBoardingRadius) the server still lets a character
  // board: the character's pose reaches the server a tick or two late.
  static constexpr float kBoardingReachMargin = 2.0f;
  // How long an entry side's reservation waits for the character's own claim of the seat.
  static constexpr float kReservationSeconds = 5.0f;
  // Lookups of a character the record names, one per physics step.
  static constexpr int kLookupAttempts = 100;

  // ---- Set on the template ----------------------------------------------------------------
  // A character seated here gives its client the vehicle's network ownership (drivers).
  bool willGrantOwnership = false;
  // The animation controller a character uses while seated here (none: its own, which has
  // the seated states).
  std::shared_ptr<eng::AnimatorOverrideController> Controller;
  CharacterIKTargets CharacterIKTarget;
  // The seat's entry sides (its children, in order), found when created.
  std::vector<eng::Ref<EnterSide>> sides;
  // The vehicle, found when spawned.
  eng::Ref<Vehicle> vehicle;

  // Raised on every peer when a character is attached here and when it is let go.
  eng::Event<> OnEnterSeat;
  eng::Event<> OnExitSeat;

  // ---- Replicated (the server writes) -------------------------------------------------------
  eng::NetworkVariable<SeatValues> NV_Data{this, SeatValues{}, eng::NetworkReadPermission::Everyone,
                                           eng::NetworkWritePermission::Server};
  eng::NetworkVariable<bool> onCooldown{this, false, eng::NetworkReadPermission::Everyone,
                                        eng::NetworkWritePermission::Server};
  eng::NetworkVariable<bool> locked{this, false, eng::NetworkReadPermission::Everyone,
                                    eng::NetworkWritePermission::Server};

  // ---- Calls --------------------------------------------------------------------------------
  // The character's owner claims the seat for it (the entry side's boarding sends it).
  eng::ServerRpc<eng::Packed<std::uint64_t>> EnterSeatServerRpc{this, &Seat::OnEnterSeatServer,
                                                                {.RatePerSecond = 4, .Burst = 8}};
  // Frees the seat: from the occupant's owner or the vehicle's network owner.
  eng::ServerRpc<> ExitSeatServerRpc{this, &Seat::OnExitSeatServer, {.RatePerSecond = 4, .Burst = 8}};
  // The climb-in starts (true) or ends (false): from the owner of the character claiming the
  // seat only.
  eng::ServerRpc<bool> SetCooldownServerRpc{this, &Seat::OnSetCooldownServer, {.RatePerSecond = 4, .Burst = 8}};
  // The vehicle's lock state for this seat: only the vehicle's network owner may send it
  // (refused on the sending side), and the server takes it only from the proprietor. A car's
  // lock sends one per seat.
  eng::ServerRpc<bool> LockSeatServerRpc{
      this, &Seat::OnLockSeatServer, {.RequireOwnership = true, .RatePerSecond = 10, .Burst = 20}};

  // ---- Queries ------------------------------------------------------------------------------
  virtual SeatKind Kind() const = 0;
  bool IsOccupied() const { return NV_Data.Value().IsOccupied; }
  std::uint64_t entityOccuping() const { return NV_Data.Value().EntityOccupied; }
  bool IsLocked() const { return locked.Value(); }
  bool WillGrantOwnership() const { return willGrantOwnership; }
  // The character attached here on this peer, or none.
  EntityController* ClientObj() const { return clientObj_.Get(); }
  Vehicle* GetVehicle() const;
  // The side nearest to `position` (3-D distance; of equally near sides the first), or none.
  EnterSide* GetClosestSide(eng::Vec3 position) const;
  // The first side whose exit space is clear, or none.
  EnterSide* GetAvailableSide() const;
  // Whether the exit space beside `side` is clear.
  bool SideIsClear(const EnterSide& side) const;
  // The door of a car seat, or none.
  virtual Door* GetDoor() const { return nullptr; }

  // ---- Server: the rules and the reservations ----------------------------------------------
  // Why the server would refuse `sender` seating character `entity` here ("" when it would
  // not). `viaSide`: the entry side's check, which also refuses a seat on cooldown.
  const char* BoardingRefusal(std::uint64_t entity, eng::ClientId sender, bool viaSide) const;
  // The character an entry side has reserved the seat for (0: none).
  std::uint64_t ReservedFor() const { return reservedFor_; }
  // Reserves the seat for `entity` on behalf of `side` (server).
  void Reserve(std::uint64_t entity, EnterSide& side);
  // Undoes the reservation of `entity` and tells every peer its boarding is off (server).
  void CancelReservation(std::uint64_t entity);
  // Whether the sender is the vehicle's proprietor.
  bool IsProprietor(eng::ClientId client) const;

  // ---- Hooks of the concrete seats -----------------------------------------------------------
  virtual void OnEnter() {}
  virtual void OnExit() {}
  // Runs while the seat is occupied (started on every peer when a character is attached).
  virtual eng::Routine UpdateAnimation() = 0;

  void Awake() override;
  void Start() override;
  void OnNetworkSpawn() override;
  void OnNetworkDespawning() override;
  void OnNetworkDespawn() override;
  void OnDestroy() override;

 protected:
  // The character of a spawned network object id on this peer, or none.
  EntityController* Character(std::uint64_t id) const;

 private:
  void OnEnterSeatServer(eng::Packed<std::uint64_t> objId, eng::RpcParams params);
  void OnExitSeatServer(eng::RpcParams params);
  void OnSetCooldownServer(bool value, eng::RpcParams params);
  void OnLockSeatServer(bool value, eng::RpcParams params);
  void OnDataChanged(const SeatValues& last, const SeatValues& current);
  void OnLockedChanged(bool last, bool current);
  eng::Routine WaitUntilItsNotNull(std::uint64_t id);
  eng::Routine WaitSeatToBecomeAvailable(std::uint64_t occupant);
  eng::Routine ReservationTimeout(std::uint64_t entity, std::uint64_t serial);
  void Attach(EntityController& character);
  // Lets the attached character go on this peer (the seat freed, the vehicle gone).
  void Release(bool vehicleGone);
  void OnEntitySatOnDestroyed();
  void Free();

  eng::Ref<EntityController> clientObj_;
  eng::ListenerId dataListener_ = 0, lockListener_ = 0, destroyedListener_ = 0;
  eng::RoutineHandle lookup_, animation_, ejection_;
  bool started_ = false;
  std::uint64_t reservedFor_ = 0;
  eng::Ref<EnterSide> reservedBy_;
  std::uint64_t reservationSerial_ = 0;
};

}  // namespace game
