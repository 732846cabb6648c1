// Refuelling at the gas station: the price by the litres up to the chosen level, the tank
// filled through the vehicle's server call only after payment, the level never below what
// the tank holds, and the screen closing when the driver's state changes.
#include <gtest/gtest.h>

#include "engine/net/NetworkObject.h"
#include "engine/ui/Slider.h"
#include "game/Entities/EntityController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/GasStation/GasStationCanvas.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class GasStationRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    mode_ = GameMode::RoleplayMode;
    auto prepare = onPeerCreated;
    onPeerCreated = [this, prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
      p.Settings().SetFloat("cash", cash_);
      p.rt->Build("Money", [](eng::GameObject& go) { go.AddComponent<MoneyController>(); });
      GasStationCanvas& station = BuildGasStation(*p.rt, nullptr, {0, 0, 0}, false);
      if (peers_.empty()) station_ = &station;  // the host's: its player drives
    };
  }

  void Drive() {
    StartRoom(1);
    me_ = SpawnWalker(eng::kServerClientId, {-4, 0, 0});
    ASSERT_TRUE(WaitReady(me_));
    eng::Runtime::Scope scope(*Host().rt);
    const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName("Sabia");
    eng::GameObject* go = Host().rt->Instantiate(entry.vehicle, {0, 0.05f, 0});
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->GetComponent<eng::NetworkObject>()->SpawnWithOwnership(eng::kServerClientId, false));
    car_ = go->GetComponent<Car>();
    const std::uint64_t carId = go->GetComponent<eng::NetworkObject>()->NetworkObjectId();
    StepSeconds(0.6f);
    Board(carId, 0, me_);  // the driver's seat
    ASSERT_TRUE(StepUntil([&] { return State(Host(), me_) == HumanStates::OnVehicle; }, 900));
    Settle();
    car_->NV_FuelAmount = 0.25f;
    Step();
  }

  float cash_ = 1000;
  GasStationCanvas* station_ = nullptr;
  Car* car_ = nullptr;
  std::uint64_t me_ = 0;
};

TEST_F(GasStationRoom, PaysByTheLitresUpToTheChosenLevelAndFillsTheTankToIt) {
  ASSERT_NO_FATAL_FAILURE(Drive());
  eng::Runtime::Scope scope(*Host().rt);
  ASSERT_EQ(station_->Target(), car_);
  station_->Open();
  ASSERT_TRUE(station_->screen->ActiveSelf());
  EXPECT_FLOAT_EQ(station_->fuelSlider->Value(), 1);
  station_->fuelSlider->SetValue(0.1f);  // below what the tank holds: pushed up to it
  Step();
  EXPECT_FLOAT_EQ(station_->fuelSlider->Value(), 0.25f);
  EXPECT_FLOAT_EQ(station_->Cost(), 0);
  EXPECT_FALSE(station_->FillTank());  // nothing to fill, nothing paid
  station_->fuelSlider->SetValue(0.75f);
  Step();
  // 6.7 a litre x half of a 48-litre tank.
  EXPECT_NEAR(station_->Cost(), 6.7f * 0.5f * 48, 0.01f);
  EXPECT_EQ(station_->cost->GetText(), "R$ 160,80");
  EXPECT_TRUE(station_->FillTank());
  StepSeconds(0.2f);
  EXPECT_NEAR(MoneyController::Money(), 1000 - 160.8f, 0.01f);
  EXPECT_NEAR(car_->NV_FuelAmount.Value(), 0.75f, 1e-4f);
}

TEST_F(GasStationRoom, WithoutEnoughMoneyNoFuelAndTheScreenClosesWhenTheDriverGetsOut) {
  cash_ = 100;
  ASSERT_NO_FATAL_FAILURE(Drive());
  eng::Runtime::Scope scope(*Host().rt);
  station_->Open();
  Step();
  EXPECT_NEAR(station_->Cost(), 6.7f * 0.75f * 48, 0.01f);  // to a full tank: 241.20
  EXPECT_FALSE(station_->FillTank());
  StepSeconds(0.2f);
  EXPECT_FLOAT_EQ(MoneyController::Money(), 100);
  EXPECT_FLOAT_EQ(car_->NV_FuelAmount.Value(), 0.25f);
  // Getting out changes the human state: the screen goes.
  E(Host(), me_)->ExitSeat.Raise();
  ASSERT_TRUE(StepUntil([&] { return State(Host(), me_) == HumanStates::Default; }, 900));
  EXPECT_FALSE(station_->screen->ActiveSelf());
  EXPECT_EQ(station_->Target(), nullptr);
  station_->Open();  // not driving: it does not open
  EXPECT_FALSE(station_->screen->ActiveSelf());
}

}  // namespace
}  // namespace game::test
