// The owned vehicles as stored, the dealership's lists and purchase, and the spawn menu's
// buttons with and without adverts.
#include <gtest/gtest.h>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/ModMenu/ModMenuController.h"
#include "game/GarageSystem/VehicleArray.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/Roleplaying/CarDealer/Concessionaria.h"

namespace game::test {
namespace {

// Gives each test a fresh runtime whose device keeps its settings in memory, so stored lists and
// cash never leak from one test to the next. The tests seed values through S(), run the vehicle
// list or the garage on them, and compare the exact text left in the store. The dealership case
// needs none of this and reads the shared catalogue alone. The purchase and menu cases also open a
// scope on the runtime and build their components in it.
class StoredVehicles : public ::testing::Test {
 protected:
  StoredVehicles() {
    eng::Device::Options o;
    o.inMemorySettings = true;
    device_ = &rt_.AddSubsystem<eng::Device>(o);
  }
  eng::StoredSettings& S() { return device_->Settings(); }
  eng::Runtime rt_;
  eng::Device* device_ = nullptr;
};

TEST_F(StoredVehicles, WhatCannotBeReadLeavesAnEmptyListAndTheStoreUntouched) {
  struct Case {
    const char* stored;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {R"({"vehicles":["Sabia","Sabia","GuaraGT"]})", {"Sabia", "Sabia", "GuaraGT"}},
      {R"({"vehicles":[]})", {}},
      {"not json", {}},
      {R"({"vehicles":"Sabia"})", {}},
      {R"({"vehicles":[1,2]})", {}},
      {R"([1])", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    S().SetString("VehiclesRoleplayMode", c.stored);
    VehicleArray a;
    // Starts with an entry so that a Load which fails without clearing the list would show up.
    a.vehicles = {"left over"};
    // True says that something is stored under the mode's key, not that it could be read: "not
    // json" also returns true, with an empty list.
    EXPECT_TRUE(a.Load(S(), "RoleplayMode"));
    EXPECT_EQ(a.vehicles, c.expected);
    // Loading must not write back, or a damaged text would be replaced by an empty list.
    EXPECT_EQ(S().GetString("VehiclesRoleplayMode"), c.stored);
  }
  // The key is "Vehicles" followed by the mode, so the texts stored above for RoleplayMode are not
  // seen from FreeMode.
  VehicleArray none;
  EXPECT_FALSE(none.Load(S(), "FreeMode"));  // nothing stored in this mode
}

TEST_F(StoredVehicles, AnOverlongListKeepsItsFirstEntriesAndNamesAreBounded) {
  VehicleArray big;
  // Filling the vector directly goes round the limit that AddVehicle applies.
  for (std::size_t i = 0; i < kMaxOwnedVehicles + 5; ++i) big.vehicles.push_back("Sabia");
  big.Save(S(), "RoleplayMode");
  VehicleArray read;
  ASSERT_TRUE(read.Load(S(), "RoleplayMode"));
  EXPECT_EQ(read.vehicles.size(), kMaxOwnedVehicles);
  EXPECT_FALSE(read.AddVehicle("Sabia", &S(), "RoleplayMode"));  // full
  VehicleArray small;
  EXPECT_FALSE(small.AddVehicle("", &S(), "FreeMode"));
  EXPECT_FALSE(small.AddVehicle(std::string(kMaxVehicleNameLength + 1, 'x'), &S(), "FreeMode"));
  EXPECT_TRUE(small.AddVehicle("Jequitiba", &S(), "FreeMode"));
  // AddVehicle stores the list itself, and the two refused names left no trace in it.
  EXPECT_EQ(S().GetString("VehiclesFreeMode"), R"({"vehicles":["Jequitiba"]})");
}

TEST(Dealership, ListsSaleableCarsAndMotorcyclesApart) {
  const VehicleHolder& holder = *VehicleHolder::Instance();
  const std::vector<DealershipOffer> cars = DealershipOffers(holder, VehicleKind::Car);
  for (const DealershipOffer& o : cars) {
    EXPECT_FALSE(holder.vehicles[o.vehicleId].willNotSell) << o.name;
    EXPECT_EQ(CatalogueKind(holder, o.vehicleId), VehicleKind::Car);
  }
  std::vector<std::string> names;
  for (const DealershipOffer& o : cars) names.push_back(o.name);
  // The order matters here, and Patrulha is absent because the catalogue marks it as not for sale.
  EXPECT_EQ(names, (std::vector<std::string>{"Sabia", "Jequitiba", "Mandacaru", "GuaraGT"}));
  // The title is longer than the name; BuyVehicle goes by the name, "Sabia".
  EXPECT_EQ(cars[0].title, "Tupiara Sabia");
  for (const DealershipOffer& o : DealershipOffers(holder, VehicleKind::Motorcycle))
    EXPECT_EQ(CatalogueKind(holder, o.vehicleId), VehicleKind::Motorcycle);
}

TEST_F(StoredVehicles, APurchaseTheBalanceCannotPayChangesNothing) {
  eng::Runtime::Scope scope(rt_);
  rt_.Build("Room", [](eng::GameObject& go) {
    // The mode decides the key that the purchase is stored under, here VehiclesRoleplayMode.
    go.AddComponent<ServerInstanceManager>().config.GameMode = GameMode::RoleplayMode;
  });
  // Stored before the MoneyController is built, so that it finds this balance.
  S().SetFloat("cash", 50000);
  rt_.Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
  GarageController* garage = nullptr;
  rt_.Build("Garage", [&](eng::GameObject& go) { garage = &go.AddComponent<GarageController>(); });
  rt_.Step(0.02f);
  // BuyVehicle is given no garage, while the checks below look at this one, so it has to be the
  // shared instance.
  ASSERT_EQ(garage, GarageController::Instance());
  EXPECT_TRUE(garage->vehicles.vehicles.empty());  // no initial vehicles given here
  EXPECT_FALSE(BuyVehicle("Jequitiba"));            // 89 500 > 50 000
  EXPECT_FALSE(BuyVehicle("Nenhum"));
  EXPECT_FLOAT_EQ(MoneyController::Money(), 50000);
  EXPECT_TRUE(garage->vehicles.vehicles.empty());
  // Neither starting with an empty list nor a refused purchase may create the key.
  EXPECT_FALSE(S().HasKey("VehiclesRoleplayMode"));
  EXPECT_TRUE(BuyVehicle("Sabia"));
  // The Sabia costs 48 900, and 50 000 - 48 900 = 1 100.
  EXPECT_FLOAT_EQ(MoneyController::Money(), 1100);
  EXPECT_EQ(S().GetString("VehiclesRoleplayMode"), R"({"vehicles":["Sabia"]})");
}

TEST_F(StoredVehicles, TheSpawnMenuListsCarsFirstAndAsksForAnAdvertOnlyWhenTheRoomHasAds) {
  eng::Runtime::Scope scope(rt_);
  const VehicleHolder& holder = *VehicleHolder::Instance();
  ModMenuController* menu = nullptr;
  rt_.Build("Menu", [&](eng::GameObject& go) { menu = &go.AddComponent<ModMenuController>(); });
  menu->BuildButtons(holder);
  ASSERT_EQ(menu->buttons.size(), holder.vehicles.size());
  bool seenOther = false;
  // Once a button that is not a car has been seen, the flag stays set, so a later car fails the
  // test.
  for (const auto& b : menu->buttons) {
    EXPECT_FALSE(b.advertNeeded);
    if (CatalogueKind(holder, b.vehicleId) != VehicleKind::Car) seenOther = true;
    else EXPECT_FALSE(seenOther) << "a car after a motorcycle";
  }
  int adverts = 0;
  // Setting this callback is what gives the room adverts; the buttons are then rebuilt and checked
  // again.
  ModMenuController::InterstitialAd() = [&] { ++adverts; };
  menu->BuildButtons(holder);
  for (const auto& b : menu->buttons) EXPECT_TRUE(b.advertNeeded);
  // False means that this press did not go through to a spawn: it went to the advert instead.
  EXPECT_FALSE(menu->Press(1));  // shows the advert, frees this one
  EXPECT_EQ(adverts, 1);
  EXPECT_FALSE(menu->buttons[1].advertNeeded);
  EXPECT_FALSE(menu->Press(2));  // another one: every button needs an advert again but this
  EXPECT_EQ(adverts, 2);
  EXPECT_TRUE(menu->buttons[1].advertNeeded);
  EXPECT_FALSE(menu->buttons[2].advertNeeded);
  EXPECT_FALSE(menu->Press(99));
  // The callback is shared and holds a reference to the local counter, so it must be cleared
  // before the test returns.
  ModMenuController::InterstitialAd() = nullptr;
}

}  // namespace
}  // namespace game::test
