// The bag of the local player's character: weight limit, the supermarket checking the bag
// before it takes the money, food restoring the needs, the fuel can, and what is stored
// read back with bad ids skipped and counts bounded.
#include <gtest/gtest.h>

#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/Inventory/Inventory.h"
#include "game/Inventory/InventoryItem.h"
#include "game/Inventory/ItemPack.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Roleplaying/Supermarket/SupermarketCanvas.h"
#include "game/Tutorial/TutorialJobs.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// Drives the bag of one walker in a one-peer room through buying, eating, refuelling and loading.
// SetUp() only extends the hook that prepares each peer; Walk() then starts the room, spawns the
// character and fetches its Inventory into bag_. Since the hook reads cash_ and stored_ when the
// peer is created, a test must set them before Walk(). After that the tests work inside the host's
// Runtime scope and compare the bag with the money, the needs, the car's tank and the stored
// settings.
class BagRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    mode_ = GameMode::RoleplayMode;
    // A copy of the base fixture's hook, taken before the member is overwritten. Calling
    // onPeerCreated from inside the new hook would recurse without end.
    auto prepare = onPeerCreated;
    onPeerCreated = [this, prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
      // The cash goes into the settings before the MoneyController is built, so a test starts with
      // 500 to spend.
      p.Settings().SetFloat("cash", cash_);
      if (stored_) stored_(p.Settings());
      p.rt->Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
    };
  }
  // An ASSERT here leaves only Walk(), not the test that called it. Callers wrap it in
  // ASSERT_NO_FATAL_FAILURE so that none goes on with a null bag_.
  void Walk() {
    StartRoom(1);
    me_ = SpawnWalker(eng::kServerClientId, {0, 0, 0});
    ASSERT_TRUE(WaitReady(me_));
    Step(3);
    bag_ = Host().Find<Inventory>(me_);
    ASSERT_NE(bag_, nullptr);
  }
  // Matches the catalogue name exactly, accents included. An unknown name throws, which fails the
  // test at once instead of handing back a wrong item.
  const InventoryItem& Item(const std::string& name) {
    for (const auto& i : ItemPack::Instance()->items)
      if (i->name == name) return *i;
    throw std::runtime_error("no item " + name);
  }

  float cash_ = 500;
  // Empty by default, and the hook then skips it, so the bag starts with nothing stored.
  std::function<void(eng::StoredSettings&)> stored_;
  std::uint64_t me_ = 0;
  Inventory* bag_ = nullptr;
};

TEST_F(BagRoom, TheTutorialSeesTheDrinkOnceItIsInTheBag) {
  ASSERT_NO_FATAL_FAILURE(Walk());
  eng::Runtime::Scope scope(*Host().rt);
  const InventoryItem& water = Item("Água mineral");
  ASSERT_EQ(water.id, 0) << "the thirst hint asks for the catalogue's first item";
  // Built once and asked three times: the answer has to follow the bag as it changes, not the
  // state at the time of this call.
  const TutorialProgress progress = JobsTutorialProgress();
  ASSERT_TRUE(progress.hasDrink);
  EXPECT_FALSE(progress.hasDrink());
  EXPECT_TRUE(BuyItem(*bag_, water));
  EXPECT_TRUE(progress.hasDrink());
  bag_->RemoveItem(water);
  EXPECT_FALSE(progress.hasDrink());
}

TEST_F(BagRoom, AFullBagIsRefusedBeforePaymentAndEverythingIsStored) {
  ASSERT_NO_FATAL_FAILURE(Walk());
  eng::Runtime::Scope scope(*Host().rt);
  const InventoryItem& can = Item("Galão de gasolina");  // 10 kg, R$ 80
  const InventoryItem& water = Item("Água mineral");      // 0.5 kg, R$ 4
  EXPECT_TRUE(BuyItem(*bag_, can));
  EXPECT_TRUE(BuyItem(*bag_, can));
  // Two cans weigh 20 kg and nine waters 4.5 kg, which leaves 0.5 kg below the limit of 25 kg.
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(BuyItem(*bag_, water));  // 24.5 kg
  EXPECT_FLOAT_EQ(bag_->Carrying(), 24.5f);
  const float before = MoneyController::Money();
  EXPECT_FLOAT_EQ(before, 500 - 160 - 36);
  EXPECT_FALSE(BuyItem(*bag_, Item("Marmita da Dona Cida")));  // 1 kg into 0.5 kg of room
  EXPECT_FLOAT_EQ(MoneyController::Money(), before);           // the money stays
  EXPECT_TRUE(BuyItem(*bag_, water));                           // exactly full
  EXPECT_FALSE(BuyItem(*bag_, water));
  EXPECT_FLOAT_EQ(MoneyController::Money(), before - 4);
  eng::StoredSettings& s = Host().Settings();
  // The amount counts distinct items, not pieces: twelve pieces make two entries. Entries follow
  // ascending id, so the water comes first although the cans were bought before it.
  EXPECT_EQ(s.GetInt("InventoryItemAmountRoleplayMode"), 2);
  EXPECT_EQ(s.GetInt("InventoryItem0RoleplayMode"), water.id);
  EXPECT_EQ(s.GetInt("InventoryItemAmount0RoleplayMode"), 10);
  EXPECT_EQ(s.GetInt("InventoryItem1RoleplayMode"), can.id);
  EXPECT_EQ(s.GetInt("InventoryItemAmount1RoleplayMode"), 2);
  // Short of money: nothing changes.
  MoneyController::SetMoney(3);
  // Taking one water out makes room for the next, so the refusal below can only come from having 3
  // where the water costs 4.
  bag_->RemoveItem(water);
  EXPECT_FALSE(BuyItem(*bag_, water));
  EXPECT_EQ(bag_->CountOf(water.id), 9);
}

TEST_F(BagRoom, FoodRestoresTheNeedsAndIsUsedUp) {
  ASSERT_NO_FATAL_FAILURE(Walk());
  eng::Runtime::Scope scope(*Host().rt);
  Player* p = Player::Owner();
  ASSERT_NE(p, nullptr);
  EntityController* e = E(Host(), me_);
  const InventoryItem& coxinha = Item("Coxinha");  // hunger +0.3
  const InventoryItem& meal = Item("Marmita da Dona Cida");  // hunger +0.6, thirst +0.1, health +0.1
  EXPECT_FALSE(bag_->UseItem(coxinha));  // not held: nothing
  // 0.9 + 0.3 would be 1.2, so this checks the upper bound of the need.
  p->SetHunger(0.9f);
  ASSERT_TRUE(bag_->AddItem(coxinha));
  EXPECT_TRUE(bag_->UseItem(coxinha));
  EXPECT_FLOAT_EQ(p->Hunger(), 1);  // clamped
  EXPECT_EQ(bag_->CountOf(coxinha.id), 0);
  // Low enough that no sum reaches 1: 0.2 + 0.6, 0.5 + 0.1 and 0.5 + 0.1 must each show the whole
  // effect of the meal.
  p->SetHunger(0.2f);
  p->SetThirst(0.5f);
  e->SetHealth(0.5f);
  ASSERT_TRUE(bag_->AddItem(meal));
  EXPECT_TRUE(bag_->UseItem(meal));
  EXPECT_NEAR(p->Hunger(), 0.8f, 1e-5f);
  EXPECT_NEAR(p->Thirst(), 0.6f, 1e-5f);
  EXPECT_NEAR(e->Health(), 0.6f, 1e-5f);
}

TEST_F(BagRoom, AFuelCanNeedsAVehicleAtHandWithRoomInItsTank) {
  ASSERT_NO_FATAL_FAILURE(Walk());
  eng::Runtime::Scope scope(*Host().rt);
  const InventoryItem& can = Item("Galão de gasolina");
  ASSERT_TRUE(bag_->AddItem(can));
  EXPECT_FALSE(bag_->UseItem(can));  // no vehicle
  const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName("Sabia");  // 48 L
  eng::GameObject* go = Host().rt->Instantiate(entry.vehicle, {2.5f, 0.05f, 0});
  ASSERT_TRUE(go->GetComponent<eng::NetworkObject>()->SpawnWithOwnership(eng::kServerClientId, false));
  Car* car = go->GetComponent<Car>();
  // Time for the walker to take the car as its nearest vehicle. The check after it makes sure the
  // next refusal is about the tank and not about a missing car.
  StepSeconds(0.6f);
  ASSERT_EQ(E(Host(), me_)->NearestVehicle(), car);
  // The amount is a fraction of the tank, hence the division by 48. A can that does not fit whole
  // is refused and kept, not poured in part.
  car->NV_FuelAmount = 43.0f / 48;  // 5 litres of room for a 10-litre can, on foot
  EXPECT_FALSE(bag_->UseItem(can));
  EXPECT_EQ(bag_->CountOf(can.id), 1);
  // Half a tank leaves 24 litres of room; the can brings it from 24 to 34 litres, about 0.708 of
  // the tank.
  car->NV_FuelAmount = 0.5f;
  EXPECT_TRUE(bag_->UseItem(can));
  StepSeconds(0.2f);
  EXPECT_NEAR(car->NV_FuelAmount.Value(), 0.5f + 10.0f / 48, 1e-4f);
  EXPECT_EQ(bag_->CountOf(can.id), 0);
}

// Of the five entries only the first and the last leave anything in the bag. A bad entry is
// skipped by itself and does not end the reading, or the cans in the last one would be missing.
TEST_F(BagRoom, WhatIsStoredIsReadBackCheckedAndBounded) {
  stored_ = [](eng::StoredSettings& s) {
    s.SetInt("InventoryItemAmountRoleplayMode", 5);
    s.SetInt("InventoryItem0RoleplayMode", 2);  // Coxinha x3
    s.SetInt("InventoryItemAmount0RoleplayMode", 3);
    s.SetInt("InventoryItem1RoleplayMode", 999);  // not in the catalogue
    s.SetInt("InventoryItemAmount1RoleplayMode", 4);
    s.SetInt("InventoryItem2RoleplayMode", -1);
    s.SetInt("InventoryItemAmount2RoleplayMode", 4);
    s.SetInt("InventoryItem3RoleplayMode", 1);  // a count below 1
    s.SetInt("InventoryItemAmount3RoleplayMode", 0);
    s.SetInt("InventoryItem4RoleplayMode", 5);  // 2 000 000 cans of 10 kg: what the bag holds
    s.SetInt("InventoryItemAmount4RoleplayMode", 2000000);
  };
  ASSERT_NO_FATAL_FAILURE(Walk());
  // The whole map is compared, so a rejected id left behind with a zero count would fail too. Two
  // cans remain because a third would bring the cans alone to 30 kg.
  EXPECT_EQ(bag_->items, (std::map<int, int>{{2, 3}, {5, 2}}));
  EXPECT_LE(bag_->Carrying(), bag_->Capacity());
}

TEST_F(BagRoom, AnAbsurdEntryCountReadsNoMoreThanTheLimit) {
  // Only the amount is stored, with no entries behind it. As 0 is a real id, the water's, an
  // absent entry must not turn into an item.
  stored_ = [](eng::StoredSettings& s) { s.SetInt("InventoryItemAmountRoleplayMode", 2000000000); };
  ASSERT_NO_FATAL_FAILURE(Walk());
  EXPECT_TRUE(bag_->items.empty());
}

}  // namespace
}  // namespace game::test
