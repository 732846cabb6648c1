// A garage car's customization in a room: a piece, a paint and a wheel change seen by every
// peer and by a player who joins later, kept across a new spawn of the same car, undone on
// leaving without paying, paid through the cart in role-play; the server refusing indices
// past the lists; the torque multiplier not drifting as pieces come and go.
#include <gtest/gtest.h>

#include "engine/net/NetworkObject.h"
#include "engine/render/Material.h"
#include "game/GarageSystem/Garage.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/GarageWorld.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Vehicles/Engine/Engine.h"
#include "game/Vehicles/ModificationSystem/Category.h"
#include "game/Vehicles/ModificationSystem/Colors/ColorCategory.h"
#include "game/Vehicles/ModificationSystem/UI/CustomizationCanvas.h"
#include "game/Vehicles/ModificationSystem/VehicleCustomizationController.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/GarageVehicles.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

class WorkshopRoom : public VehicleRoom {
 protected:
  explicit WorkshopRoom(GameMode mode = GameMode::RoleplayMode) {
    mode_ = mode;
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      p.Settings().SetFloat("cash", 20000);
      RegisterGarageControllerTemplate(*p.rt);
      p.rt->Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
      BuildGarageWorld(*p.rt, nullptr, {0, 0, 0}, false);
    };
  }

  // Client 1's first garage car (a Sabiá), in the world on every peer.
  std::uint64_t SpawnMine() {
    Peer& me = Client(1);
    On(me, [&] { EXPECT_TRUE(GarageController::Instance()->Spawn(0, 0)); });
    StepSeconds(1);
    Car* car = static_cast<Car*>(GarageVehicles::Of(*me.rt).allVehicles.at(0).Get());
    return car->GetComponent<eng::NetworkObject>()->NetworkObjectId();
  }
  VehicleCustomizationController* C(Peer& p, std::uint64_t id) { return p.Find<VehicleCustomizationController>(id); }
  static Category* Cat(VehicleCustomizationController* c, const std::string& name) {
    for (Category* k : c->GetCategories())
      if (k->Name() == name) return k;
    return nullptr;
  }
  static ColorCategory* Paint(VehicleCustomizationController* c) { return c->GetColorCategories().at(0); }
  static bool Visible(VehicleCustomizationController* c, const std::string& object) {
    const eng::Transform* t = c->GetTransform().Find(object);
    return t && t->GetGameObject().ActiveSelf();
  }
};

const eng::Rgba kRed{0.8f, 0.1f, 0.1f, 1};

TEST_F(WorkshopRoom, EveryChangeIsSeenByEveryoneAndByALateJoiner) {
  StartRoom(2);
  const std::uint64_t id = SpawnMine();
  VehicleCustomizationController* mine = C(Client(1), id);
  ASSERT_NE(mine, nullptr);
  On(Client(1), [&] {
    EXPECT_TRUE(Cat(mine, "Aerofólio")->Select(2));  // the GT wing
    EXPECT_TRUE(Paint(mine)->ChangeColor(kRed));
    EXPECT_TRUE(Paint(mine)->ChangeColorType(ColorType::Fosco));
    mine->Wheels()->wheels = 2;
  });
  Settle();
  Peer& late = Join();
  Settle();
  Settle();
  for (Peer* p : {&Host(), &Client(2), &late}) {
    SCOPED_TRACE(p->rt->Name());
    VehicleCustomizationController* c = C(*p, id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Cat(c, "Aerofólio")->selectedPiece.Value(), 2);
    EXPECT_TRUE(Visible(c, "Asa GT"));
    EXPECT_FALSE(Visible(c, "Aerofolio esportivo"));
    EXPECT_EQ(Paint(c)->Material()->Color(), kRed);
    EXPECT_FLOAT_EQ(Paint(c)->Material()->GetFloat("_Metallic"), VehicleHolder::Instance()->colors[0].Metallic);
    EXPECT_EQ(c->Wheels()->wheels.Value(), 2);
  }
  // Someone else's car keeps its own paint.
  const std::uint64_t other = SpawnCar("Sabia", Client(2).Id(), {30, 0, 30});
  EXPECT_NE(C(Client(1), other)->GetColorCategories().at(0)->Material()->Color(), kRed);
}

TEST_F(WorkshopRoom, TheServerRefusesAPieceOrAFinishPastTheLists) {
  StartRoom(1);
  const std::uint64_t id = SpawnMine();
  VehicleCustomizationController* mine = C(Client(1), id);
  On(Client(1), [&] {
    EXPECT_FALSE(Cat(mine, "Motor")->Select(7));  // refused here already
    Cat(mine, "Motor")->selectedPiece = 7;        // and by the server when forced
    Paint(mine)->NV_ColorType = 9;
    Paint(mine)->NV_Color = eng::Rgba{2, 0, 0, 1};
  });
  Settle();
  VehicleCustomizationController* host = C(Host(), id);
  EXPECT_EQ(Cat(host, "Motor")->selectedPiece.Value(), 0);
  EXPECT_EQ(Paint(host)->NV_ColorType.Value(), static_cast<int>(ColorType::Metalico));
  EXPECT_NE(Paint(host)->GetColor().r, 2);
}

TEST_F(WorkshopRoom, LeavingWithoutPayingRestoresAndTheCartPaysForWhatIsKept) {
  StartRoom(1);
  Peer& me = Client(1);
  const std::uint64_t id = SpawnMine();
  VehicleCustomizationController* mine = C(me, id);
  On(me, [&] {
    EXPECT_TRUE(ShoppingCartLines(*mine).empty());
    EXPECT_FALSE(BuyShoppingCart(*mine));  // nothing to buy
    Cat(mine, "Motor")->Select(1);
    Cat(mine, "Aerofólio")->Select(1);
    Paint(mine)->ChangeColor(kRed);
  });
  Step(2);
  On(me, [&] {
    std::vector<CartLine> lines = ShoppingCartLines(*mine);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Aerofólio: Esportivo R$ 2.500");
    EXPECT_EQ(lines[1].text, "Motor: Estágio 1 R$ 6.000");
    EXPECT_EQ(lines[2].text, "COR: Carroceria R$ 499,99");
    // Leaving without paying: the stored state comes back.
    mine->SaveOwned();
    mine->Load();
  });
  Step(2);
  On(me, [&] {
    EXPECT_EQ(Cat(mine, "Motor")->selectedPiece.Value(), 0);
    EXPECT_EQ(Cat(mine, "Aerofólio")->selectedPiece.Value(), 0);
    EXPECT_NE(Paint(mine)->GetColor(), kRed);
    EXPECT_TRUE(ShoppingCartLines(*mine).empty());
    // Now pay for the spoiler and the paint; the engine line is taken out of the cart.
    Cat(mine, "Motor")->Select(2);
    Cat(mine, "Aerofólio")->Select(1);
    Paint(mine)->ChangeColor(kRed);
  });
  Step(2);
  On(me, [&] {
    std::vector<CartLine> lines = ShoppingCartLines(*mine);
    ASSERT_EQ(lines.size(), 3u);
    lines[1].remove();  // the engine stage
  });
  Step(2);
  On(me, [&] {
    EXPECT_EQ(Cat(mine, "Motor")->selectedPiece.Value(), 0);
    EXPECT_TRUE(BuyShoppingCart(*mine));
    EXPECT_NEAR(MoneyController::Money(), 20000 - 2500 - 499.99f, 0.01f);
    EXPECT_TRUE(ShoppingCartLines(*mine).empty());
  });
  // Kept across a new spawn of the same car: the garage takes it away and brings it back.
  On(me, [&] { EXPECT_TRUE(GarageController::Instance()->Remove(0)); });
  StepSeconds(0.6f);
  const std::uint64_t again = SpawnMine();
  EXPECT_NE(again, id);
  VehicleCustomizationController* back = C(Host(), again);
  Settle();
  EXPECT_EQ(Cat(back, "Aerofólio")->selectedPiece.Value(), 1);
  EXPECT_EQ(Paint(back)->GetColor(), kRed);
  EXPECT_EQ(Cat(back, "Motor")->selectedPiece.Value(), 0);
}

TEST_F(WorkshopRoom, TheTorqueMultiplierComesBackWherePiecesLeaveIt) {
  StartRoom(1);
  Peer& me = Client(1);
  const std::uint64_t id = SpawnMine();
  for (Peer* p : {&Host(), &me}) {
    Engine* engine = C(*p, id)->GetVehicle()->engine.Get();
    EXPECT_FLOAT_EQ(engine->TorqueMultiplier, 1) << p->rt->Name();  // nothing undone at the start
  }
  VehicleCustomizationController* mine = C(me, id);
  for (int piece : {1, 2, 1, 0, 2, 0}) {
    On(me, [&] { Cat(mine, "Motor")->Select(piece); });
    Settle();
  }
  for (Peer* p : {&Host(), &me}) EXPECT_NEAR(C(*p, id)->GetVehicle()->engine.Get()->TorqueMultiplier, 1, 1e-5f);
  On(me, [&] { Cat(mine, "Motor")->Select(2); });
  Settle();
  for (Peer* p : {&Host(), &me}) EXPECT_NEAR(C(*p, id)->GetVehicle()->engine.Get()->TorqueMultiplier, 1.3f, 1e-5f);
}

class FreeWorkshopRoom : public WorkshopRoom {
 protected:
  FreeWorkshopRoom() : WorkshopRoom(GameMode::FreeMode) {}
};

TEST_F(FreeWorkshopRoom, NoCartAndOnlySaveKeepsTheChanges) {
  StartRoom(1);
  Peer& me = Client(1);
  const std::uint64_t id = SpawnMine();
  VehicleCustomizationController* mine = C(me, id);
  On(me, [&] {
    Cat(mine, "Película")->Select(2);
    Paint(mine)->ChangeColor(kRed);
  });
  Step(2);
  On(me, [&] {
    EXPECT_TRUE(ShoppingCartLines(*mine).empty());
    mine->Load();  // what leaving does
  });
  Step(2);
  EXPECT_EQ(Cat(mine, "Película")->selectedPiece.Value(), 0);
  On(me, [&] {
    Cat(mine, "Película")->Select(2);
    mine->Save();
    mine->Load();
  });
  Step(2);
  EXPECT_EQ(Cat(mine, "Película")->selectedPiece.Value(), 2);
  EXPECT_EQ(me.Settings().GetInt("Sabia00FreeModePelícula"), 2);
}

}  // namespace
}  // namespace game::test
