// The garage in a room: buying at the dealership, the owned list, spawning at most three
// vehicles at the garage's spots, removing them, and the server's answers to calls it must
// refuse (unknown models and garages, a fourth vehicle, a full garage, someone else's
// vehicle or any other object to destroy).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "game/GarageSystem/Garage.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/GarageWorld.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/CarDealer/Concessionaria.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

class GarageRoom : public VehicleRoom {
 protected:
  GarageRoom() {
    mode_ = GameMode::RoleplayMode;
    auto prepare = onPeerCreated;
    onPeerCreated = [this, prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      p.Settings().SetFloat("cash", cash_);
      RegisterGarageControllerTemplate(*p.rt);
      p.rt->Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
      BuildGarageWorld(*p.rt, nullptr, {0, 0, 0}, false);
    };
  }

  GarageController& GarageOf(Peer& p) {
    eng::Runtime::Scope scope(*p.rt);
    return *GarageController::Instance();
  }
  GarageVehicles& TablesOf(Peer& p) { return GarageVehicles::Of(*p.rt); }
  // The garage cars on a peer, by proprietor.
  std::vector<Car*> CarsOf(Peer& p, eng::ClientId proprietor) {
    std::vector<Car*> out;
    for (Car* c : p.rt->FindObjectsOfType<Car>())
      if (c->GetOwnershipSettings().hasOwner && c->GetOwnershipSettings().Owner == proprietor && !c->IsDestroying())
        out.push_back(c);
    return out;
  }
  bool Spawn(Peer& p, std::uint16_t personal, int garage = 0) {
    bool ok = false;
    On(p, [&] { ok = GarageOf(p).Spawn(personal, garage); });
    return ok;
  }

  float cash_ = 1000000;
};

TEST_F(GarageRoom, BuyListSpawnAtMostThreeAndRemove) {
  StartRoom(2);
  Peer& me = Client(1);
  GarageController& garage = GarageOf(me);
  // A fresh install owns the initial vehicles, stored at once.
  EXPECT_EQ(garage.vehicles.vehicles, InitialGarageVehicles());
  EXPECT_EQ(me.Settings().GetString("VehiclesRoleplayMode"), R"({"vehicles":["Sabia"]})");
  On(me, [&] {
    EXPECT_TRUE(BuyVehicle("Jequitiba"));
    EXPECT_TRUE(BuyVehicle("Sabia"));  // a second one of a model is a vehicle of its own
    EXPECT_TRUE(BuyVehicle("Mandacaru"));
    EXPECT_FALSE(BuyVehicle("Patrulha"));  // not for sale
    EXPECT_FLOAT_EQ(MoneyController::Money(), 1000000.0f - 89500 - 48900 - 132000);
  });
  EXPECT_EQ(me.Settings().GetString("VehiclesRoleplayMode"),
            R"({"vehicles":["Sabia","Jequitiba","Sabia","Mandacaru"]})");

  for (std::uint16_t p : {0, 1, 2}) EXPECT_TRUE(Spawn(me, p));
  EXPECT_FALSE(garage.CanSpawn(3));  // three in the world
  EXPECT_FALSE(Spawn(me, 3));
  EXPECT_FALSE(Spawn(me, 0));  // already asked
  StepSeconds(1);
  for (Peer* peer : {&Host(), &Client(1), &Client(2)}) EXPECT_EQ(CarsOf(*peer, me.Id()).size(), 3u) << peer->rt->Name();
  ASSERT_EQ(TablesOf(me).allVehicles.size(), 3u);
  // Each at its own spot, with its garage number and save path on the owner's device.
  Car* second = static_cast<Car*>(TablesOf(me).allVehicles.at(1).Get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->catalogueName, "Jequitiba");
  EXPECT_EQ(second->SavePath(), "Jequitiba11RoleplayMode");
  std::vector<float> xs;
  for (Car* c : CarsOf(Host(), me.Id())) xs.push_back(c->GetTransform().Position().x);
  std::sort(xs.begin(), xs.end());
  EXPECT_NEAR(xs[0], 0, 0.5f);
  EXPECT_NEAR(xs[1], 4, 0.5f);
  EXPECT_NEAR(xs[2], 8, 0.5f);

  On(me, [&] { EXPECT_TRUE(garage.Remove(1)); });
  StepSeconds(0.5f);
  for (Peer* peer : {&Host(), &Client(1), &Client(2)}) EXPECT_EQ(CarsOf(*peer, me.Id()).size(), 2u) << peer->rt->Name();
  EXPECT_FALSE(garage.CanRemove(1));
  EXPECT_TRUE(garage.CanSpawn(1));
  EXPECT_TRUE(garage.CanSpawn(3));
  EXPECT_TRUE(Spawn(me, 3));
  StepSeconds(1);
  EXPECT_EQ(CarsOf(Host(), me.Id()).size(), 3u);
  EXPECT_TRUE(garage.CanRemove(3));
  EXPECT_EQ(GarageOf(Host()).GetStats().refused, 0);
}

TEST_F(GarageRoom, TheServerRefusesWhatAnHonestGarageWouldNotAskAndTheIdIsFreedAgain) {
  StartRoom(2);
  Peer& me = Client(1);
  GarageController& mine = GarageOf(me);
  const auto forged = [&](std::uint16_t vehicle, std::uint16_t personal, int garage) {
    On(me, [&] {
      TablesOf(me).vehiclesSpawned.insert(personal);
      mine.SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(vehicle), eng::Packed<std::uint16_t>(personal),
                                 eng::Packed<std::int32_t>(garage));
    });
    StepSeconds(1.1f);  // within the call's budget
  };
  forged(999, 0, 0);                       // no such model
  forged(0, 0, 7);                         // no such garage
  forged(0, 0, -1);
  forged(0, kFreeVehiclePersonalId, 0);    // not a garage number
  EXPECT_EQ(GarageOf(Host()).GetStats().refused, 4);
  EXPECT_TRUE(CarsOf(Host(), me.Id()).empty());
  // Each refusal was answered: the garage can ask again.
  EXPECT_TRUE(TablesOf(me).vehiclesSpawned.empty());

  // A fourth vehicle past the client's own check.
  for (std::uint16_t p : {10, 11, 12}) forged(0, p, 0);
  EXPECT_EQ(CarsOf(Host(), me.Id()).size(), 3u);
  forged(1, 13, 0);
  EXPECT_EQ(CarsOf(Host(), me.Id()).size(), 3u);
  EXPECT_FALSE(TablesOf(me).vehiclesSpawned.contains(13));
  forged(0, 10, 0);  // one already in the world
  EXPECT_EQ(CarsOf(Host(), me.Id()).size(), 3u);
  EXPECT_TRUE(TablesOf(me).vehiclesSpawned.contains(10));  // the one in the world keeps its number

  // Every spot is taken now: another player's spawn makes nothing and is answered.
  Peer& friendPeer = Client(2);
  EXPECT_TRUE(Spawn(friendPeer, 0));
  EXPECT_TRUE(TablesOf(friendPeer).vehiclesSpawned.contains(0));
  StepSeconds(0.5f);
  EXPECT_TRUE(CarsOf(Host(), friendPeer.Id()).empty());
  EXPECT_FALSE(TablesOf(friendPeer).vehiclesSpawned.contains(0));
  EXPECT_TRUE(GarageOf(friendPeer).CanSpawn(0));
}

TEST_F(GarageRoom, NobodyRemovesWhatIsNotTheirOwnGarageVehicle) {
  StartRoom(2);
  Peer& me = Client(1);
  Peer& other = Client(2);
  EXPECT_TRUE(Spawn(me, 0));
  StepSeconds(1);
  ASSERT_EQ(CarsOf(Host(), me.Id()).size(), 1u);
  const std::uint64_t myCar = CarsOf(Host(), me.Id())[0]->GetComponent<eng::NetworkObject>()->NetworkObjectId();
  const std::uint64_t character = SpawnCharacter(me.Id());
  const std::uint64_t freeCar = SpawnCar("Sabia", other.Id(), {30, 0, -30});
  const std::uint64_t manager = GarageOf(Host()).GetComponent<eng::NetworkObject>()->NetworkObjectId();
  Settle();
  for (std::uint64_t id : {myCar, character, freeCar, manager, std::uint64_t{999999}}) {
    On(other, [&] { GarageOf(other).DestroyVehicleServerRpc(eng::Packed<std::uint64_t>(id)); });
    StepSeconds(0.6f);
    if (id != 999999) EXPECT_NE(Host().net->GetSpawnedObject(id), nullptr) << id;
  }
  // Not even the spawn-menu car of the sender itself: only garage vehicles go this way.
  EXPECT_EQ(GarageOf(Host()).GetStats().destroyRefused, 5);
  On(me, [&] { GarageOf(me).DestroyVehicleServerRpc(eng::Packed<std::uint64_t>(myCar)); });
  StepSeconds(0.5f);
  EXPECT_EQ(Host().net->GetSpawnedObject(myCar), nullptr);
  EXPECT_TRUE(TablesOf(me).vehiclesSpawned.empty());
}

}  // namespace
}  // namespace game::test
