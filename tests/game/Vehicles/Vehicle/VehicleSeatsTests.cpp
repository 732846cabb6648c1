// What a car asks of its seats: the one a character should walk to, the locks of each lock
// state, and letting go of the controls when the driver's seat empties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/CarTemplate.h"
#include "tests/game/support/CarTrack.h"
#include "tests/game/support/Doubles.h"

namespace game::test {
namespace {

// A seat that records the locks the car sends it.
class LockRecordingSeat : public TestSeat, public LockableSeat {
 public:
  std::vector<bool> locks;
  void LockSeatServerRpc(bool locked) override {
    locks.push_back(locked);
    lockedFlag = locked;
  }
};

// A catalogue car whose seat objects carry recording seats.
void RegisterSeatedCar(eng::Runtime& rt) {
  const VehicleReference* entry = &VehicleHolder::Instance()->GetVehicleByName("Jequitiba");
  eng::RegisterNetworkTemplate(rt.Templates(), "CarroComAssentos", [entry](eng::GameObject& root) {
    BuildCar(root, *entry, 1);
    eng::Transform* seats = root.GetTransform().Find(kSeatsObject);
    for (int i = 0; i < seats->ChildCount(); ++i) seats->GetChild(i)->GetGameObject().AddComponent<LockRecordingSeat>();
  });
}

struct SeatedCar {
  CarTrack track;
  Car* car = nullptr;
  std::vector<LockRecordingSeat*> seats;
  EntityController* me = nullptr;

  SeatedCar() {
    RegisterSeatedCar(track.Rt());
    eng::Runtime::Scope scope(track.Rt());
    eng::GameObject* go = track.Rt().Instantiate("CarroComAssentos", {0, 0.05f, 0});
    go->GetComponent<eng::NetworkObject>()->SpawnWithOwnership(eng::kServerClientId, false);
    car = go->GetComponent<Car>();
    for (const eng::Ref<Seat>& s : car->seats) seats.push_back(dynamic_cast<LockRecordingSeat*>(s.Get()));
    me = track.SpawnPlayer({-3, 0, 0}).GetComponent<EntityController>();
    track.Step(5);
  }
};

TEST(VehicleSeats, TheNearestFreeSeatThatIsNotLockedAgainstTheCharacter) {
  SeatedCar s;
  ASSERT_EQ(s.seats.size(), 4u);
  // The default lock keeps strangers out of the driver's seat.
  s.me->GetTransform().SetPosition(s.car->GetTransform().TransformPoint({-2, 0, 0}));
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[2]);
  for (LockRecordingSeat* seat : s.seats) seat->lockedFlag = false;
  // Standing by the left side: the driver's seat (the left front).
  s.me->GetTransform().SetPosition(s.car->GetTransform().TransformPoint({-2, 0, 0}));
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[0]);
  s.seats[0]->occupied = true;
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[2]);  // then the left rear
  // Locked seats are skipped, unless the character is the car's proprietor.
  s.seats[2]->lockedFlag = true;
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[1]);
  s.car->SetOwnershipSettings({true, s.me->OwnerClientId()});
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[2]);
  // Of two seats equally near, the earlier.
  s.car->SetOwnershipSettings({});
  s.seats[0]->occupied = false;
  s.seats[2]->lockedFlag = false;
  const eng::Vec3 between = (s.seats[0]->GetTransform().Position() + s.seats[1]->GetTransform().Position()) * 0.5f;
  s.me->GetTransform().SetPosition(between);
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), s.seats[0]);
  for (LockRecordingSeat* seat : s.seats) seat->occupied = true;
  EXPECT_EQ(s.car->FindClosestSeatNonOccupied(*s.me), nullptr);
}

TEST(VehicleSeats, EachLockStateLocksItsSeats) {
  SeatedCar s;
  const auto last = [&] {
    std::vector<bool> out;
    for (LockRecordingSeat* seat : s.seats) out.push_back(seat->locks.empty() ? false : seat->locks.back());
    return out;
  };
  // At start the owner sends the default: the driver's seat locked, the others free.
  EXPECT_EQ(last(), (std::vector<bool>{true, false, false, false}));
  eng::Runtime::Scope scope(s.track.Rt());
  s.car->SetLockState(VehicleLockState::Locked);
  EXPECT_EQ(last(), (std::vector<bool>{true, true, true, true}));
  s.car->SetLockState(VehicleLockState::Unlocked);
  EXPECT_EQ(last(), (std::vector<bool>{false, false, false, false}));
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
