// Catalogue cars in a room: a player calls one up through the spawn manager and finds it in
// place, full and free; the server keeps what an owner writes inside its rules; a stranger
// far away cannot fill someone's tank.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/transport/MemoryNetwork.h"
#include "engine/net/transport/MemoryTransport.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/SpawnManager/SpawnManager.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Engine/CarEngine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "tests/game/support/RoomFixture.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

// One player's machine in the room, with a runtime of its own. rt owns the manager and the spawn
// manager that net and sm point at, so neither pointer may outlive it.
struct CityPeer {
  std::unique_ptr<eng::Runtime> rt;
  eng::NetworkManager* net = nullptr;
  SpawnManager* sm = nullptr;
  eng::ClientId Id() const { return net->LocalClientId(); }
};

class CatalogueSpawnTest : public ::testing::Test {
 protected:
  // Builds a peer that is not yet connected. The scope makes its runtime the current one
  // throughout, and the templates are registered before the spawn manager is instantiated from one
  // by name. Moving p into peers_ moves only the pointer, so rt and the scope stay valid until the
  // return.
  CityPeer& AddPeer(const std::string& name) {
    auto p = std::make_unique<CityPeer>();
    p->rt = std::make_unique<eng::Runtime>(eng::Runtime::Options{name, 3, 0.02f});
    eng::Runtime& rt = *p->rt;
    eng::Runtime::Scope scope(rt);
    RegisterTestTemplates(rt);
    RegisterSpawnManagerTemplate(rt);
    RegisterVehicleTemplates(rt);
    eng::Device::Options d;
    d.inMemorySettings = true;
    rt.AddSubsystem<eng::Device>(d);
    rt.AddSubsystem<eng::PhysicsWorld>();
    p->net = &rt.AddSubsystem<eng::NetworkManager>(rt);
    p->net->SetTransport(std::make_unique<eng::MemoryTransport>(network_));
    BuildVehicleFloor(rt);
    eng::GameObject& spawn = rt.CreateObject("SpawnPoint 0");
    spawn.GetTransform().SetPosition({0, 0, 0});
    p->sm = rt.Instantiate("SpawnManager")->GetComponent<SpawnManager>();
    p->sm->Spawn = &spawn.GetTransform();
    p->sm->players = {"TestCharacter"};
    p->sm->vehicles = VehicleHolder::Instance()->TemplateNames();
    peers_.push_back(std::move(p));
    return *peers_.back();
  }
  // The host takes index 0 and the clients follow, each connected before the next one starts. An
  // ASSERT in here leaves only this function, so the test body still runs on after a failure.
  void StartRoom(int clients) {
    AddPeer("host");
    for (int i = 0; i < clients; ++i) AddPeer("client" + std::to_string(i + 1));
    ASSERT_TRUE(peers_[0]->net->StartHost());
    for (std::size_t i = 1; i < peers_.size(); ++i) {
      ASSERT_TRUE(peers_[i]->net->StartClient());
      ASSERT_TRUE(StepUntil([&] { return peers_[i]->net->IsConnectedClient(); }));
    }
    // A connected client may still lack its character, so this waits until the host's spawn
    // manager knows one for each peer, the host included.
    ASSERT_TRUE(StepUntil([&] {
      for (auto& p : peers_)
        if (!peers_[0]->sm->CharacterOf(p->Id())) return false;
      return true;
    }));
    Step(12);
  }
  // Runs the peers in lockstep, the host first, each by 1/60 s per frame. Step(30) is therefore
  // half a second for the whole room.
  void Step(int frames = 1) {
    for (int f = 0; f < frames; ++f)
      for (auto& p : peers_) p->rt->Step(1.0f / 60);
  }
  // Tests the condition before each frame and once more after the last, so one that already holds
  // costs no frames. The default limit of 600 frames is ten simulated seconds.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
    for (int f = 0; f < maxFrames; ++f) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  static void On(CityPeer& p, const std::function<void()>& fn) {
    eng::Runtime::Scope scope(*p.rt);
    fn();
  }
  CityPeer& Host() { return *peers_[0]; }
  // Clients count from 1, because index 0 is the host.
  CityPeer& Client(int i) { return *peers_[static_cast<std::size_t>(i)]; }
  // Goes by the car's ownership record, not by who owns the network object. Gives null while this
  // peer has no such car, so callers wait for it before dereferencing.
  Car* CarOf(CityPeer& p, eng::ClientId owner) {
    for (Car* c : p.rt->FindObjectsOfType<Car>())
      if (c->GetOwnershipSettings().hasOwner && c->GetOwnershipSettings().Owner == owner) return c;
    return nullptr;
  }

  // Declared before peers_ so that it is destroyed after them: their transports are built on it.
  eng::MemoryNetwork network_;
  std::vector<std::unique_ptr<CityPeer>> peers_;
};

TEST_F(CatalogueSpawnTest, APlayerCallsUpACatalogueCarBesideThemself) {
  StartRoom(2);
  CityPeer& me = Client(1);
  On(me, [&] {
    // The number is an index into the catalogue's template names, which sm->vehicles holds in the
    // same order.
    me.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(2), eng::Vec3{4, 2, 0}, eng::Vec3{0, 90, 0});
  });
  // The first CarOf guards the second: until the car reaches this peer the lookup is null.
  // Placed() is awaited too, as the checks below read the results of placement.
  ASSERT_TRUE(StepUntil([&] { return CarOf(me, me.Id()) && CarOf(me, me.Id())->Placed(); }));
  Car& mine = *CarOf(me, me.Id());
  EXPECT_EQ(mine.catalogueName, "Mandacaru");
  EXPECT_EQ(mine.vehicleId, 2);
  EXPECT_TRUE(mine.IsOwner());
  EXPECT_EQ(mine.personalId, kFreeVehiclePersonalId);
  EXPECT_EQ(mine.SavePath(), "");
  EXPECT_EQ(mine.NV_FuelAmount.Value(), 1.0f);
  EXPECT_TRUE(GarageVehicles::Of(*me.rt).allVehicles.empty());
  Step(60);
  // It stands on its wheels where it was asked for; everyone has it.
  EXPECT_NEAR(mine.GetTransform().Position().x, 4, 0.2f);
  EXPECT_LT(mine.GetTransform().Position().y, 0.3f);
  EXPECT_NE(CarOf(Client(2), me.Id()), nullptr);
  EXPECT_NE(CarOf(Host(), me.Id()), nullptr);
  // A second call replaces it: one personal car per player.
  On(me, [&] {
    me.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(0), eng::Vec3{-4, 2, 0}, eng::Vec3{});
  });
  Step(30);
  ASSERT_NE(CarOf(me, me.Id()), nullptr);
  EXPECT_EQ(CarOf(me, me.Id())->catalogueName, "Sabia");
  int count = 0;
  // Counts on the host because CarOf stops at the first match and would hide a leftover car. Each
  // match adds 1.
  for (Car* c : Host().rt->FindObjectsOfType<Car>()) count += c->GetOwnershipSettings().Owner == me.Id();
  EXPECT_EQ(count, 1);
}

TEST_F(CatalogueSpawnTest, TheServerKeepsAnOwnersWritesWithinTheRules) {
  StartRoom(2);
  CityPeer& me = Client(1);
  On(me, [&] { me.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(0), eng::Vec3{4, 2, 0}, eng::Vec3{}); });
  ASSERT_TRUE(StepUntil([&] { return CarOf(me, me.Id()) && CarOf(Client(2), me.Id()); }));
  Step(60);
  Car& mine = *CarOf(me, me.Id());
  // Taken as a baseline, so refusals from before the bad writes do not count towards the five.
  const std::uint64_t before = Host().net->GetStats().refusedWrites;
  On(me, [&] {
    // Five writes, each breaking one rule: a tank above 1, negative revs, a wheel index past the
    // list, a tire profile that is not a number, and both blinkers at once.
    mine.NV_FuelAmount = 3.0f;
    mine.engine->EngineRPM = -50.0f;
    mine.wheelSpawner->wheels = 99;
    mine.wheelSpawner->TireProfile = std::nanf("");
    mine.vehicleEletricSystem->NV_BlinkerModes = BlinkerMode{true, true, false};
  });
  Step(20);
  EXPECT_GE(Host().net->GetStats().refusedWrites, before + 5);
  for (CityPeer* p : {&Host(), &Client(2)}) {
    Car* seen = CarOf(*p, me.Id());
    EXPECT_EQ(seen->NV_FuelAmount.Value(), 1.0f);
    EXPECT_GE(seen->engine->RPM(), 0.0f);
    EXPECT_LT(seen->wheelSpawner->wheels.Value(), static_cast<int>(VehicleHolder::Instance()->wheels.size()));
    EXPECT_TRUE(std::isfinite(seen->wheelSpawner->TireProfile.Value()));
    EXPECT_FALSE(seen->vehicleEletricSystem->NV_BlinkerModes.Value().leftTurn) << "not both blinkers";
  }
  // The writer is told the value the room keeps.
  EXPECT_EQ(mine.NV_FuelAmount.Value(), 1.0f);
}

TEST_F(CatalogueSpawnTest, OnlyThoseByACarFillItsTank) {
  StartRoom(2);
  CityPeer& me = Client(1);
  CityPeer& stranger = Client(2);
  On(me, [&] { me.sm->SpawnVehicleServerRpc(eng::Packed<std::uint16_t>(1), eng::Vec3{4, 2, 0}, eng::Vec3{}); });
  ASSERT_TRUE(StepUntil([&] { return CarOf(me, me.Id()) && CarOf(stranger, me.Id()); }));
  Step(30);
  Car& mine = *CarOf(me, me.Id());
  On(me, [&] { mine.NV_FuelAmount = 0.2f; });
  Step(10);
  // The stranger's character walks off (the car still in sight), then asks to fill it.
  On(stranger, [&] {
    // Only the stranger's own character is moved, on the peer that owns it. From the car near (4,
    // 0, 0) to (40, 0, 20) is 36 across and 20 along, about 41 units.
    for (eng::NetworkObject* o : stranger.net->SpawnedObjects())
      if (o->IsOwner() && o->IsPlayerObject()) o->GetTransform().SetPosition({40, 0, 20});
  });
  Step(20);
  On(stranger, [&] { CarOf(stranger, me.Id())->AddFuelServerRpc(0.5f); });
  Step(20);
  // Read on the proprietor's peer: an accepted call would have made it 0.7.
  EXPECT_FLOAT_EQ(mine.NV_FuelAmount.Value(), 0.2f);
  // Its proprietor may.
  On(me, [&] { mine.AddFuelServerRpc(0.5f); });
  Step(20);
  // 0.2 + 0.5, so the stranger's refused half tank was not added later either.
  EXPECT_FLOAT_EQ(mine.NV_FuelAmount.Value(), 0.7f);
}

}  // namespace
}  // namespace game::test
