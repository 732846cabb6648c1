// Seats and their entry sides across a host and its clients, with the real character: racing
// for one seat, boarding and leaving as driver and as passenger, the car changing hands with
// its driver, a late joiner, and every call sent by a client with no right to it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/Door.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

constexpr int kDriver = 0, kPassenger = 1;

class Seats : public CharacterRoom {
 protected:
  // A room of `clients` clients, each with its character standing beside the host's car at
  // the origin (the driver's side is at +x, the passenger's at -x).
  void Begin(int clients) {
    StartRoom(clients);
    car = SpawnVehicle("TestCar", {0, 0, 0});
    for (int c = 1; c <= clients; ++c) {
      const float x = c % 2 == 1 ? 3.0f : -3.0f;
      people.push_back(SpawnWalker(static_cast<eng::ClientId>(c), {x, 0, static_cast<float>(c) - 2}));
    }
    for (std::uint64_t id : people) ASSERT_TRUE(WaitReady(id));
  }
  std::uint64_t Person(int client) const { return people[static_cast<std::size_t>(client - 1)]; }
  bool Everywhere(std::uint64_t id, HumanStates s) {
    for (auto& p : peers_)
      if (State(*p, id) != s) return false;
    return true;
  }
  bool WaitEverywhere(std::uint64_t id, HumanStates s, int frames = 600) {
    return StepUntil([&] { return Everywhere(id, s); }, frames);
  }
  // Walking, with its body and colliders, and sitting nowhere, on peer `p`.
  bool OnFoot(Peer& p, std::uint64_t id) {
    return State(p, id) == HumanStates::Default && MC(p, id)->IsActiveAndEnabled() && !E(p, id)->TargetSeat() &&
           !T(p, id).Parent();
  }
  // Seated in seat `index` of the car on peer `p`: the seat's record, the character attached
  // and parented to the car.
  bool SeatedIn(Peer& p, std::uint64_t id, int index) {
    Seat* seat = SeatOf(p, car, index);
    return seat->entityOccuping() == id && seat->ClientObj() == E(p, id) && E(p, id)->TargetSeat() == seat &&
           T(p, id).Parent() == &T(p, car) && State(p, id) == HumanStates::OnVehicle;
  }
  eng::ClientId CarOwner(Peer& p) { return p.net->GetSpawnedObject(car)->OwnerClientId(); }
  // Boards through the seat's side and waits until seated on every peer.
  void BoardAndWait(int client, int index) {
    Board(car, index, Person(client));
    ASSERT_TRUE(WaitEverywhere(Person(client), HumanStates::OnVehicle)) << "client " << client;
    Settle();
  }
  // The character's own exit button.
  void GetOut(int client) {
    const std::uint64_t id = Person(client);
    On(Client(client), [&] { E(Client(client), id)->ExitSeat.Raise(); });
    ASSERT_TRUE(WaitEverywhere(id, HumanStates::Default, 600)) << "client " << client;
    ASSERT_TRUE(StepUntil([&] {
      for (auto& p : peers_)
        if (!OnFoot(*p, id)) return false;
      return true;
    }));
  }
  std::string Named(Peer& p) { return p.rt->Name(); }

  std::uint64_t car = 0;
  std::vector<std::uint64_t> people;
};

// Two or three clients ask for the driver's seat in the same tick: exactly one gets it and the
// car; the others are turned away at once and walk on, on every peer.
TEST_F(Seats, RacingForTheDriversSeatOneWinsTheOthersWalkOn) {
  for (int racers : {2, 3}) {
    SCOPED_TRACE(fmt::format("{} racers", racers));
    peers_.clear();
    people.clear();
    Begin(racers);
    for (int c = 1; c <= racers; ++c) Board(car, kDriver, Person(c));  // all sent before any step
    ASSERT_TRUE(StepUntil([&] {
      for (int c = 1; c <= racers; ++c)
        if (Everywhere(Person(c), HumanStates::OnVehicle)) return true;
      return false;
    }));
    StepSeconds(Seat::kReservationSeconds + 1);  // any reservation left would have run out
    int winners = 0, winner = 0;
    for (int c = 1; c <= racers; ++c)
      if (SeatedIn(Host(), Person(c), kDriver)) {
        ++winners;
        winner = c;
      }
    ASSERT_EQ(winners, 1);
    EXPECT_EQ(SeatOf(Host(), car, kDriver)->ReservedFor(), 0u);
    for (auto& p : peers_) {
      SCOPED_TRACE(Named(*p));
      EXPECT_EQ(CarOwner(*p), static_cast<eng::ClientId>(winner)) << "the winner drives the car";
      for (int c = 1; c <= racers; ++c)
        if (c == winner)
          EXPECT_TRUE(SeatedIn(*p, Person(c), kDriver));
        else
          EXPECT_TRUE(OnFoot(*p, Person(c))) << "client " << c << " walks on";
    }
    // A loser walks away with its own stick.
    const int loser = winner == 1 ? 2 : 1;
    const eng::Vec3 before = T(Client(loser), Person(loser)).Position();
    Steer(Client(loser), Person(loser), {0, 1});
    StepSeconds(1);
    Steer(Client(loser), Person(loser), {0, 0});
    EXPECT_GT(eng::Vec3::Distance(T(Client(loser), Person(loser)).Position(), before), 0.5f);
  }
}

// A driver and a passenger board and get out; every peer sees the same at each step, and the
// car stays with the last driver's client once the driver is out.
TEST_F(Seats, DriverAndPassengerBoardAndLeaveSeenTheSameEverywhere) {
  Begin(2);
  EXPECT_EQ(CarOwner(Host()), eng::kServerClientId);
  BoardAndWait(1, kDriver);
  BoardAndWait(2, kPassenger);
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    EXPECT_TRUE(SeatedIn(*p, Person(1), kDriver));
    EXPECT_TRUE(SeatedIn(*p, Person(2), kPassenger));
    EXPECT_EQ(CarOwner(*p), 1u) << "the driver's client drives the car";
  }
  GetOut(2);
  GetOut(1);
  Settle();
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    for (int index : {kDriver, kPassenger}) {
      EXPECT_FALSE(SeatOf(*p, car, index)->IsOccupied());
      EXPECT_FALSE(SeatOf(*p, car, index)->onCooldown.Value());
    }
    // Out through each one's own side, standing on the ground.
    for (int c : {1, 2}) {
      const eng::Vec3 side = SideOf(*p, car, c == 1 ? kDriver : kPassenger)->GetTransform().Position();
      EXPECT_LT(eng::Vec3::Distance(T(*p, Person(c)).Position(), {side.x, 0, side.z}), 0.1f) << "client " << c;
    }
    EXPECT_EQ(CarOwner(*p), 1u) << "kept by the last driver's client";
  }
  // The passenger takes the wheel now: the car goes over to its client.
  BoardAndWait(2, kDriver);
  for (auto& p : peers_) EXPECT_EQ(CarOwner(*p), 2u) << Named(*p);
}

// What becomes of the seat and the car when the driver's client goes away, seated or halfway
// in: the seat is free for the next one (no cooldown left behind), the car back with the host
// and still in the street on every peer.
TEST_F(Seats, TheDriversClientLeavingFreesTheSeatAndGivesTheCarBack) {
  struct Case {
    const char* name;
    std::function<void()> reach;
  };
  const Case cases[] = {
      {"seated", [this] { BoardAndWait(1, kDriver); }},
      {"climbing in",
       [this] {
         Board(car, kDriver, Person(1));
         ASSERT_TRUE(StepUntil([&] { return SeatOf(Host(), car, kDriver)->onCooldown.Value(); }));
       }},
      {"asked, not yet claimed",
       [this] {
         Board(car, kDriver, Person(1));
         ASSERT_TRUE(StepUntil([&] { return SeatOf(Host(), car, kDriver)->ReservedFor() != 0; }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers_.clear();
    people.clear();
    Begin(2);
    c.reach();
    On(Client(1), [&] { Client(1).net->Shutdown(); });
    Step(2);
    ASSERT_TRUE(StepUntil([&] { return Host().net->GetSpawnedObject(Person(1)) == nullptr; }, 600));
    Settle();
    for (Peer* p : {&Host(), &Client(2)}) {
      SCOPED_TRACE(Named(*p));
      ASSERT_NE(p->net->GetSpawnedObject(car), nullptr) << "the car stays";
      EXPECT_EQ(CarOwner(*p), eng::kServerClientId);
      EXPECT_FALSE(SeatOf(*p, car, kDriver)->IsOccupied());
      EXPECT_FALSE(SeatOf(*p, car, kDriver)->onCooldown.Value());
      EXPECT_EQ(SeatOf(*p, car, kDriver)->ClientObj(), nullptr);
    }
    EXPECT_EQ(SeatOf(Host(), car, kDriver)->ReservedFor(), 0u);
    // The next one gets in and drives.
    Board(car, kDriver, Person(2));
    ASSERT_TRUE(StepUntil([&] {
      return State(Host(), Person(2)) == HumanStates::OnVehicle && State(Client(2), Person(2)) == HumanStates::OnVehicle;
    }));
    Settle();
    EXPECT_EQ(CarOwner(Host()), 2u);
    EXPECT_EQ(CarOwner(Client(2)), 2u);
  }
}

// A client joining later sees who sits where, attached and on the seat.
TEST_F(Seats, ALateJoinerSeesWhoSitsWhere) {
  Begin(2);
  BoardAndWait(1, kDriver);
  BoardAndWait(2, kPassenger);
  Peer& late = Join();
  ASSERT_TRUE(StepUntil([&] { return SM(late, Person(1)) && SM(late, Person(2)) && late.net->GetSpawnedObject(car); }));
  ASSERT_TRUE(StepUntil([&] { return SeatedIn(late, Person(1), kDriver) && SeatedIn(late, Person(2), kPassenger); }));
  Settle();
  for (int c : {1, 2}) {
    const int index = c == 1 ? kDriver : kPassenger;
    EXPECT_LT(eng::Vec3::Distance(T(late, Person(c)).Position(), SeatOf(late, car, index)->GetTransform().Position()), 0.05f);
  }
  EXPECT_EQ(CarOwner(late), 1u);
}

// Every call a client has no right to is refused on the host and changes nothing anywhere:
// client 1 drives, client 2's character stands by (or far away), client 2 sends (the lock:
// client 1, who drives the car but is not its proprietor).
TEST_F(Seats, CallsWithoutTheRightAreRefusedWithNothingChanged) {
  struct Case {
    const char* name;
    std::function<void()> send;
  };
  const Case cases[] = {
      {"the seat: someone else's character in",
       [this] {
         On(Client(2), [&] { SeatOf(Client(2), car, kPassenger)->EnterSeatServerRpc(Person(1)); });
       }},
      {"the side: someone else's character in",
       [this] {
         On(Client(2), [&] { SideOf(Client(2), car, kPassenger)->EnterSeatServerRpc(Person(1)); });
       }},
      {"the side: the driver out",
       [this] {
         On(Client(2), [&] { SideOf(Client(2), car, kDriver)->ExitSeatServerRpc(Person(1)); });
       }},
      {"the seat: the driver out",
       [this] { On(Client(2), [&] { SeatOf(Client(2), car, kDriver)->ExitSeatServerRpc(); }); }},
      {"the cooldown of a free seat",
       [this] {
         On(Client(2), [&] { SeatOf(Client(2), car, kPassenger)->SetCooldownServerRpc(true); });
       }},
      {"the cooldown of the driver's seat",
       [this] { On(Client(2), [&] { SeatOf(Client(2), car, kDriver)->SetCooldownServerRpc(true); }); }},
      {"the lock, by a client not the proprietor",
       [this] { On(Client(1), [&] { SeatOf(Client(1), car, kPassenger)->LockSeatServerRpc(true); }); }},
      {"boarding from afar",
       [this] {
         On(Client(2), [&] { T(Client(2), Person(2)).SetPosition({40, 0, 0}); });
         Settle();
         Board(car, kPassenger, Person(2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers_.clear();
    people.clear();
    Begin(2);
    BoardAndWait(1, kDriver);
    const eng::Vec3 standing = T(Host(), Person(2)).Position();
    c.send();
    StepSeconds(1);
    for (auto& p : peers_) {
      SCOPED_TRACE(Named(*p));
      EXPECT_TRUE(SeatedIn(*p, Person(1), kDriver));
      EXPECT_TRUE(OnFoot(*p, Person(2)));
      EXPECT_FALSE(SeatOf(*p, car, kPassenger)->IsOccupied());
      for (int index : {kDriver, kPassenger}) {
        EXPECT_FALSE(SeatOf(*p, car, index)->onCooldown.Value());
        EXPECT_FALSE(SeatOf(*p, car, index)->IsLocked());
      }
      EXPECT_EQ(CarOwner(*p), 1u);
    }
    EXPECT_EQ(SeatOf(Host(), car, kPassenger)->ReservedFor(), 0u);
    if (std::string(c.name) != "boarding from afar")
      EXPECT_LT(eng::Vec3::Distance(T(Host(), Person(2)).Position(), standing), 0.1f);
  }
}

// A car taken away with people in it leaves them standing beside it, walking, on every peer.
TEST_F(Seats, DespawningACarWithPeopleInItLeavesThemStandingBesideIt) {
  Begin(2);
  BoardAndWait(1, kDriver);
  BoardAndWait(2, kPassenger);
  On(Host(), [&] { Host().net->GetSpawnedObject(car)->Despawn(true); });
  ASSERT_TRUE(StepUntil([&] {
    for (auto& p : peers_)
      if (p->net->GetSpawnedObject(car)) return false;
    return true;
  }));
  Settle();
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    for (int c : {1, 2}) {
      ASSERT_NE(p->net->GetSpawnedObject(Person(c)), nullptr) << "client " << c << " is still here";
      EXPECT_TRUE(OnFoot(*p, Person(c))) << "client " << c;
      EXPECT_NEAR(T(*p, Person(c)).Position().y, 0.0f, 0.1f) << "on the ground";
      EXPECT_LT(std::fabs(T(*p, Person(c)).Position().x), 3.0f) << "beside where the car was";
    }
  }
}

// A door swings over its delay on every peer; a delay of 0 (or not a number) snaps it open or
// shut instead of dividing by it.
TEST_F(Seats, DoorsSwingOrSnapAndEveryPeerSeesTheEnd) {
  Begin(1);
  BoardAndWait(1, kDriver);  // the driver's client owns the car and its doors
  Door* door = SeatOf(Client(1), car, kDriver)->GetDoor();
  ASSERT_NE(door, nullptr);
  struct Case {
    bool open;
    float delay;
    int framesToEnd;  // 0: at once
  };
  const Case cases[] = {{true, 0, 0}, {false, std::nanf(""), 0}, {true, -1, 0}, {false, 0.5f, 40}, {true, 0.5f, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} over {}", c.open ? "open" : "shut", c.delay));
    On(Client(1), [&] { c.open ? door->OpenDoor(c.delay) : door->CloseDoor(c.delay); });
    if (c.framesToEnd == 0) {
      Step(1);
    } else {
      Step(10);
      EXPECT_GT(door->OpenProgress(), 0.05f);
      EXPECT_LT(door->OpenProgress(), 0.95f) << "on its way";
      Step(c.framesToEnd);
    }
    EXPECT_EQ(door->OpenProgress(), c.open ? 1.0f : 0.0f);
    Settle();
    for (auto& p : peers_) {
      Door* d = SeatOf(*p, car, kDriver)->GetDoor();
      EXPECT_EQ(d->isOpen.Value(), c.open) << Named(*p);
      EXPECT_EQ(d->OpenProgress(), c.open ? 1.0f : 0.0f) << Named(*p);
    }
  }
}

// With the catalogue's cars: the driver's client leaving while at the wheel of a real car.
class SeatsInCatalogueCars : public Seats {
 protected:
  void SetUp() override {
    Seats::SetUp();
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
    };
  }
  std::uint64_t SpawnCatalogueCar(const char* name, eng::Vec3 at) {
    std::uint64_t out = 0;
    On(Host(), [&] {
      const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName(name);
      eng::GameObject* go = Host().rt->Instantiate(entry.vehicle, at + eng::Vec3{0, 0.05f, 0}, eng::Quat());
      ASSERT_NE(go, nullptr);
      eng::NetworkObject* no = go->GetComponent<eng::NetworkObject>();
      ASSERT_TRUE(no->SpawnWithOwnership(eng::kServerClientId, false));
      go->GetComponent<Car>()->SetPositionAndRotationFor(eng::kServerClientId, at + eng::Vec3{0, 0.05f, 0}, eng::Quat(),
                                                         kFreeVehiclePersonalId);
      out = no->NetworkObjectId();
    });
    StepSeconds(0.6f);
    return out;
  }
};

TEST_F(SeatsInCatalogueCars, TheDriverLeavingTheRoomAtTheWheelLeavesTheCarToTheHost) {
  Begin(2);
  car = SpawnCatalogueCar("Jequitiba", {0, 0, 4});
  BoardAndWait(1, kDriver);
  BoardAndWait(2, 1);
  EXPECT_EQ(CarOwner(Host()), 1u);
  On(Client(1), [&] { Client(1).net->Shutdown(); });
  ASSERT_TRUE(StepUntil([&] { return Host().net->GetSpawnedObject(Person(1)) == nullptr; }, 600));
  StepSeconds(1);
  for (Peer* p : {&Host(), &Client(2)}) {
    SCOPED_TRACE(Named(*p));
    ASSERT_NE(p->net->GetSpawnedObject(car), nullptr);
    EXPECT_EQ(CarOwner(*p), eng::kServerClientId);
    EXPECT_FALSE(SeatOf(*p, car, kDriver)->IsOccupied());
    EXPECT_TRUE(SeatedIn(*p, Person(2), 1)) << "the passenger rides on";
  }
  // The car goes away afterwards with nothing of the driver left under it.
  On(Host(), [&] { Host().net->GetSpawnedObject(car)->Despawn(true); });
  StepSeconds(0.5f);
  for (Peer* p : {&Host(), &Client(2)}) EXPECT_TRUE(OnFoot(*p, Person(2))) << Named(*p);
}

}  // namespace
}  // namespace game::test
