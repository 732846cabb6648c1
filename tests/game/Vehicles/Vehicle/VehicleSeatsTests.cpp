// What a car asks of its seats: the one a character should walk to, the locks of each lock
// state, and letting go of the controls when the driver's seat empties. The car is a
// catalogue car with its real seats, on a host alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/CarTrack.h"

namespace game::test {
namespace {

struct SeatedCar {
  CarTrack track;
  Car* car = nullptr;
  std::vector<Seat*> seats;
  EntityController* me = nullptr;

  // `proprietor`: the host player is the car's proprietor from the start.
  explicit SeatedCar(bool proprietor = false) {
    car = &track.SpawnCar("Jequitiba");
    eng::Runtime::Scope scope(track.Rt());
    if (proprietor) car->SetOwnershipSettings({true, eng::kServerClientId});
    for (const eng::Ref<Seat>& s : car->seats) seats.push_back(s.Get());
    me = track.SpawnPlayer({-3, 0, 0}).GetComponent<EntityController>();
    track.Step(5);
  }
  // What the server writes (the host is the server).
  void Occupy(Seat* seat, bool occupied) {
    eng::Runtime::Scope scope(track.Rt());
    seat->NV_Data = SeatValues{occupied, occupied ? 999u : 0u};
  }
  void Lock(Seat* seat, bool locked) {
    eng::Runtime::Scope scope(track.Rt());
    seat->locked = locked;
  }
};

TEST(VehicleSeats, TheNearestFreeSeatThatIsNotLockedAgainstTheCharacter) {
  SeatedCar s;
  ASSERT_EQ(s.seats.size(), 4u);
  // Standing by the left side: the driver's seat (the left front).
  s.me->GetTransform().SetPosition(s.car->GetTransform().TransformPoint({-2, 0, 0}));
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[0]);
  s.Occupy(s.seats[0], true);
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[2]);  // then the left rear
  // Locked seats are skipped, unless the character is the car's proprietor.
  s.Lock(s.seats[2], true);
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[1]);
  s.car->SetOwnershipSettings({true, s.me->OwnerClientId()});
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[2]);
  // Of two seats equally near, the earlier.
  s.car->SetOwnershipSettings({});
  s.Occupy(s.seats[0], false);
  s.Lock(s.seats[2], false);
  const eng::Vec3 between = (s.seats[0]->GetTransform().Position() + s.seats[1]->GetTransform().Position()) * 0.5f;
  s.me->GetTransform().SetPosition(between);
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[0]);
  for (Seat* seat : s.seats) s.Occupy(seat, true);
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), nullptr);
}

TEST(VehicleSeats, EachLockStateLocksItsSeatsForTheProprietorOnly) {
  const auto locks = [](const SeatedCar& s) {
    std::vector<bool> out;
    for (const Seat* seat : s.seats) out.push_back(seat->IsLocked());
    return out;
  };
  {
    // A car of nobody's (a free car in the street): the server takes no lock.
    SeatedCar s;
    eng::Runtime::Scope scope(s.track.Rt());
    s.car->SetLockState(VehicleLockState::Locked);
    EXPECT_EQ(locks(s), (std::vector<bool>{false, false, false, false}));
  }
  SeatedCar s(true);
  eng::Runtime::Scope scope(s.track.Rt());
  s.car->SetLockState(VehicleLockState::Passagers);
  EXPECT_EQ(locks(s), (std::vector<bool>{true, false, false, false}));
  s.car->SetLockState(VehicleLockState::Locked);
  EXPECT_EQ(locks(s), (std::vector<bool>{true, true, true, true}));
  s.car->SetLockState(VehicleLockState::Unlocked);
  EXPECT_EQ(locks(s), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(s.car->LockState(), VehicleLockState::Unlocked);
}

TEST(VehicleSeats, TheDriverLeavingLetsGoOfTheControls) {
  for (float speed : {2.0f, 8.0f}) {
    SeatedCar s;
    s.car->body->SetVelocity(s.car->GetTransform().Forward() * speed);
    s.track.Step(2);
    s.car->input.Throttle = 1;
    s.car->input.SetBrake(1);
    s.car->input.Steering = 0.5f;
    s.seats[0]->OnExitSeat.Raise();
    EXPECT_EQ(s.car->input.Throttle, 0);
    EXPECT_EQ(s.car->input.Brake(), 0);
    EXPECT_EQ(s.car->input.Steering, 0.5f);  // the steering stays as it was
    EXPECT_EQ(s.car->input.HandBrake, speed < kHandbrakeOnExitSpeed ? 1.0f : 0.0f) << speed;
  }
}

}  // namespace
}  // namespace game::test
