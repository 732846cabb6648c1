// The taxi job in a room: a ride from the offer to the pay, with the passenger (spawned by
// the host, owned and steered by the driver's device) boarding the driver's car, riding,
// getting out at the destination and walking to it on every peer; cancelling at each stage;
// the host's checks of what clients ask; a passenger whose driver leaves; and a delivery
// tour walked by the player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/anim/Animator.h"
#include "engine/content/Content.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/BASE/NetworkObjectManager.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/NPC/NPCTemplates.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/Phone.h"
#include "game/Roleplaying/Jobs/IEatDelivery/IEatDeliverySystem.h"
#include "game/Roleplaying/Jobs/JobMarker.h"
#include "game/Roleplaying/Jobs/JobSettings.h"
#include "game/Roleplaying/Jobs/JobsWorld.h"
#include "game/Roleplaying/Jobs/NPCPassager.h"
#include "game/Roleplaying/Jobs/NuberSystem.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

std::shared_ptr<const NPCContent> Npcs() {
  static const auto content = std::make_shared<const NPCContent>(LoadNPCContent(eng::Content()));
  return content;
}

class TaxiRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    auto prepare = onPeerCreated;
    mode_ = GameMode::RoleplayMode;
    onPeerCreated = [this, prepare](Peer& p) {
      prepare(p);
      eng::Runtime& rt = *p.rt;
      RegisterNPCTemplates(rt, Npcs());
      RegisterNuberSystemTemplate(rt);
      JobSettings settings = LoadJobSettings(eng::Content());
      settings.restaurants = {"Pastelaria do Tião"};
      rt.Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
      // The ring stand-in's points: eight round the origin, 60 m out.
      jobs_.push_back(BuildJobsWorld(rt, nullptr, settings, PassengerTemplateNames(*Npcs())));
    };
  }

  NuberSystem& Taxi(int peer) { return *jobs_[static_cast<std::size_t>(peer)].taxi; }
  Phone& PhoneOf(Peer& p) { return *p.phone; }

  void Run(int frames) { Step(frames); }
  bool RunUntil(const std::function<bool()>& done, int frames = 1800) { return StepUntil(done, frames); }

  // The client's player at the wheel of its own car, parked at `at`.
  void Drive(eng::Vec3 at) {
    driver_ = SpawnWalker(1, at + eng::Vec3(2, 0, 0));
    ASSERT_TRUE(WaitReady(driver_));
    car_ = Spawn("TestCar", 1, at);
    Settle();
    On(Host(), [&] { VehicleOf(Host(), car_)->OwnershipSettings = VehicleOwnership{true, 1}; });
    Settle();
    Board(car_, 0, driver_);
    ASSERT_TRUE(RunUntil([&] { return State(Client(1), driver_) == HumanStates::OnVehicle; }, 600));
  }
  // The forward speed of the car, as its owner (the driver's device) has it.
  void SetSpeed(float speed) { VehicleOf(Client(1), car_)->bodyVelocity = {0, 0, speed}; }
  // The owner moves its car.
  void MoveCar(eng::Vec3 to, float seconds) {
    const eng::Vec3 from = T(Client(1), car_).Position();
    const int frames = static_cast<int>(seconds * 60);
    SetSpeed(eng::Vec3::Distance(from, to) / seconds);
    for (int f = 1; f <= frames; ++f) {
      On(Client(1), [&] { T(Client(1), car_).SetPosition(eng::Vec3::Lerp(from, to, static_cast<float>(f) / frames)); });
      Run(1);
    }
    SetSpeed(0);
  }
  // A ride accepted on the client, between two of the ring's points.
  TaxiJob Accept(int start = 0, int end = 1, int npc = 0) {
    NuberSystem& taxi = Taxi(1);
    TaxiJob job;
    job.npc = npc;
    job.StartPoint = taxi.Points[static_cast<std::size_t>(start)];
    job.EndPoint = taxi.Points[static_cast<std::size_t>(end)];
    job.Distance = eng::Vec3::Distance(job.StartPoint->Position(), job.EndPoint->Position());
    job.Value = job.Distance * taxi.moneyPerMeter;
    On(Client(1), [&] {
      taxi.availableJob = job;
      EXPECT_TRUE(taxi.AcceptJob());
    });
    return job;
  }
  float Money(Peer& p) {
    float out = 0;
    On(p, [&] { out = MoneyController::Money(); });
    return out;
  }
  std::uint64_t PassengerId() {
    GameObject* go = Taxi(1).localNpc.Get();
    return go ? go->GetComponent<eng::NetworkObject>()->NetworkObjectId() : 0;
  }
  using GameObject = eng::GameObject;

  std::vector<JobsWorld> jobs_;
  std::uint64_t driver_ = 0, car_ = 0;
};

TEST_F(TaxiRoom, ARideFromTheOfferToThePayOnEveryPeer) {
  StartRoom(2);
  const eng::Vec3 start = Taxi(1).Points[0]->Position(), end = Taxi(1).Points[2]->Position();
  Drive(start + eng::Vec3(0, 0, 30));
  const TaxiJob job = Accept(0, 2);
  EXPECT_FALSE(Taxi(1).available()) << "working ends duty";
  ASSERT_TRUE(RunUntil([&] { return PassengerId() != 0; }, 300)) << "the host spawned the passenger";
  const std::uint64_t npc = PassengerId();
  EXPECT_EQ(Host().net->GetSpawnedObject(npc)->OwnerClientId(), 1u) << "owned by the driver's device";
  EXPECT_EQ(Taxi(0).jobNPC.at(1).Get(), &Host().net->GetSpawnedObject(npc)->GetGameObject());
  Run(30);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    ASSERT_NE(p->net->GetSpawnedObject(npc), nullptr);
    EXPECT_LT(eng::Vec3::Distance(T(*p, npc).Position(), start), 0.5f) << "waiting at the pick-up";
  }
  EXPECT_TRUE(Client(1).Find<EntityController>(npc)->immortal);
  EXPECT_NE(Client(1).Find<NPCPassager>(npc), nullptr);
  EXPECT_EQ(Host().Find<NPCPassager>(npc), nullptr) << "its behaviour runs on the driver's device only";

  // Rolling past beside it at walking pace: it waits. Stopped beside it: it gets in.
  MoveCar(start + eng::Vec3(4, 0, 3), 4);
  SetSpeed(0.5f);
  Run(90);
  EXPECT_EQ(State(Client(1), npc), HumanStates::Default);
  SetSpeed(-0.5f);
  Run(90);
  EXPECT_EQ(State(Client(1), npc), HumanStates::Default) << "backing up is not standing still";
  SetSpeed(0);
  ASSERT_TRUE(RunUntil([&] {
    for (auto& p : peers_)
      if (State(*p, npc) != HumanStates::OnVehicle) return false;
    return true;
  })) << "it gets in, seen by everyone";
  EXPECT_EQ(SeatOf(Host(), car_, 1)->entityOccuping(), npc) << "in the passenger's seat";
  EXPECT_TRUE(Taxi(1).destinationMarker->Shown());

  // The ride, the stop at the destination, the walk to it.
  MoveCar(end + eng::Vec3(4, 0, 3), 12);
  for (auto& p : peers_)
    EXPECT_LT(eng::Vec3::Distance(T(*p, npc).Position(), T(*p, car_).Position()), 3.0f) << p->rt->Name() << " rides along";
  ASSERT_TRUE(RunUntil([&] {
    const NPCPassager* n = Client(1).Find<NPCPassager>(npc);
    return n && n->arrivedAtDestnation;
  })) << "stopped at the destination: it gets out";
  ASSERT_TRUE(RunUntil([&] {
    for (auto& p : peers_)
      if (State(*p, npc) != HumanStates::Default || T(*p, npc).Parent()) return false;
    return true;
  })) << "out of the car, seen by everyone";
  EXPECT_EQ(SeatOf(Host(), car_, 1)->entityOccuping(), 0u);
  ASSERT_TRUE(RunUntil([&] { return !Taxi(1).activeJob; })) << "it walked to the point";
  EXPECT_TRUE(Taxi(1).jobFinished && *Taxi(1).jobFinished == job);
  Run(30);
  for (auto& p : peers_) EXPECT_EQ(p->net->GetSpawnedObject(npc), nullptr) << p->rt->Name() << ": removed";
  EXPECT_FALSE(Taxi(0).jobNPC.count(1));
  EXPECT_EQ(Taxi(1).GetStats().ridesCompleted, 1) << "complete once";
  // An arrival step that runs again before the host's removal arrives changes nothing.
  On(Client(1), [&] { Taxi(1).CompleteRide(); });
  EXPECT_EQ(Taxi(1).GetStats().ridesCompleted, 1);
  EXPECT_TRUE(Taxi(1).jobFinished && *Taxi(1).jobFinished == job);

  // The pay: "Você recebeu um pix de Nuber no valor de ..." on the driver's phone only.
  EXPECT_FLOAT_EQ(Money(Client(1)), 1512.0f);
  On(Client(1), [&] { EXPECT_TRUE(Taxi(1).RecieveCash(false)); });
  EXPECT_FLOAT_EQ(Money(Client(1)), 1512.0f + job.Value);
  ASSERT_FALSE(PhoneOf(Client(1)).Notifications().empty());
  std::string expected;
  On(Client(1), [&] { expected = MoneyController::ReceivedText({"Nuber", job.Value}); });
  EXPECT_EQ(PhoneOf(Client(1)).Notifications().back().text, expected);
  EXPECT_EQ(expected.rfind("Você recebeu um pix de Nuber no valor de R$ ", 0), 0u);
  EXPECT_TRUE(PhoneOf(Client(2)).Notifications().empty()) << "the balance is this device's own";
  EXPECT_FALSE(Taxi(1).jobFinished);
}

TEST_F(TaxiRoom, CancelledAtEachStagePaysNothingAndLeavesNoPassenger) {
  StartRoom(2);
  const eng::Vec3 start = Taxi(1).Points[0]->Position();
  Drive(start + eng::Vec3(0, 0, 30));
  // Passenger characters on a peer (only the driver's device gives them a behaviour).
  auto passengers = [&](Peer& p) {
    int n = 0;
    for (EntityController* e : p.rt->FindObjectsOfType<EntityController>())
      if (!e->IsDestroying() && e->GetGameObject().Name() == Npcs()->passengers[0].name) ++n;
    return n;
  };

  // The offer refused: gone, and duty goes on.
  On(Client(1), [&] {
    Taxi(1).SetAvailable(true);
    Taxi(1).availableJob = Taxi(1).DrawJob();
    Taxi(1).RefuseJob();
  });
  EXPECT_FALSE(Taxi(1).availableJob);
  EXPECT_TRUE(Taxi(1).available());

  // Accepted and cancelled at once: the host's answer about the passenger arrives after the
  // cancel and finds no ride (nothing is touched), and the passenger is removed.
  Accept();
  On(Client(1), [&] { Taxi(1).CancelJob(); });
  Run(60);
  for (auto& p : peers_) EXPECT_EQ(passengers(*p), 0) << p->rt->Name();
  EXPECT_TRUE(Taxi(0).jobNPC.empty());
  EXPECT_FALSE(Taxi(1).localNpc);

  // Cancelled while the passenger waits at the pick-up.
  Accept();
  ASSERT_TRUE(RunUntil([&] { return PassengerId() != 0; }, 300));
  Run(30);
  for (auto& p : peers_) EXPECT_EQ(passengers(*p), 1) << p->rt->Name();
  On(Client(1), [&] { Taxi(1).CancelJob(); });
  Run(30);
  for (auto& p : peers_) EXPECT_EQ(passengers(*p), 0) << p->rt->Name();
  EXPECT_FALSE(Taxi(1).pickupMarker->Shown());

  // Cancelled on the way, seated in the car.
  Accept();
  ASSERT_TRUE(RunUntil([&] { return PassengerId() != 0; }, 300));
  const std::uint64_t npc = PassengerId();
  MoveCar(start + eng::Vec3(4, 0, 3), 3);
  ASSERT_TRUE(RunUntil([&] { return State(Host(), npc) == HumanStates::OnVehicle; }));
  On(Client(1), [&] { Taxi(1).CancelJob(); });
  Run(30);
  for (auto& p : peers_) EXPECT_EQ(passengers(*p), 0) << p->rt->Name();
  EXPECT_EQ(State(Client(1), driver_), HumanStates::OnVehicle) << "the driver drives on";
  EXPECT_FALSE(Taxi(1).jobFinished);
  EXPECT_FLOAT_EQ(Money(Client(1)), 1512.0f);
  EXPECT_TRUE(Taxi(0).jobNPC.empty());
  EXPECT_FALSE(Taxi(1).localNpc);
}

TEST_F(TaxiRoom, TheHostChecksWhatClientsAskFor) {
  StartRoom(2);
  // A passenger that does not exist: nothing.
  On(Client(1), [&] { Taxi(1).SpawnNPCServerRpc(eng::Packed<std::int32_t>(99)); });
  On(Client(2), [&] { Taxi(2).SpawnNPCServerRpc(eng::Packed<std::int32_t>(-1)); });
  Run(30);
  EXPECT_EQ(Taxi(0).GetStats().refused, 2);
  EXPECT_TRUE(Taxi(0).jobNPC.empty());
  // One passenger per client: a second request replaces the first.
  On(Client(1), [&] { Taxi(1).SpawnNPCServerRpc(eng::Packed<std::int32_t>(0)); });
  Run(30);
  ASSERT_TRUE(Taxi(0).jobNPC.count(1));
  const eng::GameObject* first = Taxi(0).jobNPC.at(1).Get();
  On(Client(1), [&] { Taxi(1).SpawnNPCServerRpc(eng::Packed<std::int32_t>(1)); });
  Run(30);
  EXPECT_NE(Taxi(0).jobNPC.at(1).Get(), first);
  EXPECT_EQ(Taxi(0).GetStats().removed, 1);
  // Another client cannot remove it.
  On(Client(2), [&] { Taxi(2).DestroyNPCServerRpc(); });
  Run(30);
  EXPECT_TRUE(Taxi(0).jobNPC.at(1).Valid());
  // Both calls declare a budget fit for a player (one ride at a time).
  EXPECT_GT(Taxi(0).SpawnNPCServerRpc.Options().RatePerSecond, 0);
  EXPECT_GT(Taxi(0).DestroyNPCServerRpc.Options().RatePerSecond, 0);
}

TEST_F(TaxiRoom, APassengerWhoseDriverLeavesIsRemovedByTheHost) {
  StartRoom(2);
  const TaxiJob job = [&] {
    Drive(Taxi(1).Points[0]->Position() + eng::Vec3(0, 0, 30));
    return Accept();
  }();
  ASSERT_TRUE(RunUntil([&] { return PassengerId() != 0; }, 300));
  const std::uint64_t npc = PassengerId();
  Run(30);
  ASSERT_NE(Client(2).net->GetSpawnedObject(npc), nullptr);
  On(Client(1), [&] { Client(1).net->Shutdown(); });
  Run(120);
  EXPECT_FALSE(Taxi(0).jobNPC.count(1)) << "its entry is gone";
  EXPECT_EQ(Host().net->GetSpawnedObject(npc), nullptr);
  EXPECT_EQ(Client(2).net->GetSpawnedObject(npc), nullptr);
  (void)job;
}

TEST_F(TaxiRoom, ThePassengerWaitsForThePlayerAtTheWheelOfTheirOwnCar) {
  StartRoom(1);
  const eng::Vec3 start = Taxi(1).Points[0]->Position();
  // The player rides as a passenger in the host's car, stopped beside the pick-up.
  driver_ = SpawnWalker(1, start + eng::Vec3(6, 0, 0));
  ASSERT_TRUE(WaitReady(driver_));
  car_ = Spawn("TestCar", eng::kServerClientId, start + eng::Vec3(4, 0, 3));
  Settle();
  Board(car_, 1, driver_);
  ASSERT_TRUE(RunUntil([&] { return State(Client(1), driver_) == HumanStates::OnVehicle; }, 600));
  Accept();
  ASSERT_TRUE(RunUntil([&] { return PassengerId() != 0; }, 300));
  const std::uint64_t npc = PassengerId();
  Run(240);
  EXPECT_EQ(State(Client(1), npc), HumanStates::Default) << "not someone else's car";
  EXPECT_FALSE(E(Client(1), npc)->EnteringVehicle());
}

TEST_F(TaxiRoom, ADeliveryTourWalkedByThePlayer) {
  StartRoom(1);
  const std::uint64_t host = SpawnWalker(eng::kServerClientId, {100, 0, 100});
  const std::uint64_t me = SpawnWalker(1, {0, 0, 0});
  ASSERT_TRUE(WaitReady(host));
  ASSERT_TRUE(WaitReady(me));
  IEatDeliverySystem& food = *jobs_[1].delivery;
  On(Client(1), [&] {
    food.availableJob = food.DrawJob();
    ASSERT_TRUE(food.AcceptJob());
  });
  const DeliveryJob job = *food.activeJob;
  const eng::Vec3 restaurant = food.GetDeliveryJobPoints[static_cast<std::size_t>(job.GetDeliveryPoint)]->Position();
  // Someone else standing at the restaurant does nothing for this player.
  On(Host(), [&] { T(Host(), host).SetPosition(restaurant); });
  Run(30);
  EXPECT_FALSE(food.activeJob->pickedUp);
  On(Client(1), [&] { T(Client(1), me).SetPosition(restaurant + eng::Vec3(2, 0, 0)); });
  Run(10);
  EXPECT_TRUE(food.activeJob->pickedUp);
  for (int id : job.DeliveryPoints) {
    On(Client(1), [&] { T(Client(1), me).SetPosition(food.DeliverPoints[static_cast<std::size_t>(id)]->Position()); });
    Run(10);
  }
  EXPECT_FALSE(food.activeJob);
  ASSERT_TRUE(food.jobFinished);
  On(Client(1), [&] { EXPECT_TRUE(food.RecieveCash(false)); });
  EXPECT_FLOAT_EQ(Money(Client(1)), 1512.0f + job.Value);
  EXPECT_EQ(PhoneOf(Client(1)).Notifications().back().text.rfind("Você recebeu um pix de Delivery App no valor de ", 0), 0u);
}

}  // namespace
}  // namespace game::test
