#pragma once
// An entry side: the point beside a seat (a car's door, a side of a motorcycle) from which a
// character climbs in and to which it climbs out. One per child object of its seat.
//
// Boarding: the character's own client walks it here and asks this side (EnterSeatServerRpc).
// The server checks it (the seat's rules, see Seat), reserves the seat for the character and
// tells every peer (EnterSeatClientRpc). Every peer then holds the character still (no
// walking body) and its owner claims the seat; when the seat attaches the character, every
// peer slides it onto this side's point, plays the climb-in and blends its rig onto the
// seat's targets (each kind of side at its own pace). A boarding the server calls off
// (CancelEnterSeatClientRpc) lets the character walk again everywhere.
//
// Getting out runs backwards: the server checks the request (ExitSeatServerRpc) and tells
// every peer (ExitSeatClientRpc); the owner's character switches to ExitingVehicle, every
// peer waits for the exit animation, stands the character on this side's point and blends
// the rig off, and the owner keeps it on the ground until the seat lets it go.
#include <cstdint>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/Rpc.h"

namespace game {

class Seat;
class EntityController;

class EnterSide : public eng::NetworkBehaviour {
 public:
  // The side is on the seat's other side: the animator's "Mirror" plays the mirrored motions.
  bool mirror = false;
  // The seat this side belongs to (its parent), found when created.
  eng::Ref<Seat> parentSeat;

  // How long getting out waits for the exit animation before it gives up (seconds).
  static constexpr float kExitAnimationTimeout = 5.0f;

  // ---- Calls --------------------------------------------------------------------------------
  // The character's owner asks to board through this side (`entity`: the character's network
  // object id).
  eng::ServerRpc<eng::Packed<std::uint64_t>> EnterSeatServerRpc{this, &EnterSide::OnEnterSeatServer,
                                                                {.RatePerSecond = 4, .Burst = 8}};
  eng::ClientRpc<eng::Packed<std::uint64_t>> EnterSeatClientRpc{this, &EnterSide::OnEnterSeatClient};
  // The occupant's owner asks to get out through this side.
  eng::ServerRpc<eng::Packed<std::uint64_t>> ExitSeatServerRpc{this, &EnterSide::OnExitSeatServer,
                                                               {.RatePerSecond = 4, .Burst = 8}};
  eng::ClientRpc<eng::Packed<std::uint64_t>> ExitSeatClientRpc{this, &EnterSide::OnExitSeatClient};
  // The server called a boarding it had accepted off (the seat refused it, or the claim never
  // came): the character walks again.
  eng::ClientRpc<eng::Packed<std::uint64_t>> CancelEnterSeatClientRpc{this, &EnterSide::OnCancelEnterSeatClient};

  Seat* GetParentSeat() const { return parentSeat.Get(); }

  // Boarding and getting out on this peer (what the client calls run).
  virtual void EnterVehicle(EntityController& character);
  virtual void ExitVehicle(EntityController& character);

  void Awake() override;
  void OnDestroy() override;

 protected:
  // The placing routine: slides the character onto this side, starts the climb-in and blends
  // the rig onto the seat (each kind at its own pace), then puts it exactly on the seat.
  virtual eng::Routine MoveToPosition(eng::Ref<EntityController> character) = 0;
  // The rig's blend-off once the exit animation plays (`len`: its length in seconds,
  // `jumping`: the jump out of a moving vehicle).
  virtual eng::Routine BlendOff(eng::Ref<EntityController> character, float len, bool jumping) = 0;
  // Whether the slide onto this side moves the height too (a motorcycle's does).
  virtual bool SlidesHeight() const { return false; }

  // The common start of the placing routine: the slide onto this side (5 per second), the
  // climb-in started; gives the climb-in's length in seconds (0 when it is gone).
  eng::Routine SlideAndSit(eng::Ref<EntityController> character, float& len);
  // Puts the character exactly on the seat.
  void PutOnSeat(EntityController& character) const;

 private:
  void OnEnterSeatServer(eng::Packed<std::uint64_t> entity, eng::RpcParams params);
  void OnEnterSeatClient(eng::Packed<std::uint64_t> entity);
  void OnExitSeatServer(eng::Packed<std::uint64_t> entity, eng::RpcParams params);
  void OnExitSeatClient(eng::Packed<std::uint64_t> entity);
  void OnCancelEnterSeatClient(eng::Packed<std::uint64_t> entity);
  eng::Routine FindAndEnter(std::uint64_t entity);
  eng::Routine FindAndExit(std::uint64_t entity);
  eng::Routine ExitRoutine(eng::Ref<EntityController> character);
  eng::Routine GroundHold(eng::Ref<EntityController> character);
  void OnSeatAttached(EntityController& character, Seat* seat);
  // The boarding handler waiting for the seat (one per character boarding here).
  struct Waiting {
    eng::Ref<EntityController> character;
    eng::ListenerId listener = 0;
  };
  void StopWaiting(EntityController* character);
  std::vector<Waiting> waiting_;
};

}  // namespace game
