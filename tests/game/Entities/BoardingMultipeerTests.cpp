// The walk to a vehicle's door on the character's own device, and the seat request it ends
// with on the host. The seats and vehicles are stand-ins that record the requests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "tests/game/support/CharacterFixture.h"

namespace game::test {
namespace {

class BoardingTest : public CharacterTest {
 protected:
  // A room with one client whose character stands at `at`, and a vehicle at the origin.
  void Prepare(const std::string& vehicleTemplate, eng::Vec3 at) {
    StartWithCharacter(1, 1, at);
    vehicle_ = Spawn(vehicleTemplate, eng::kServerClientId);
    Settle();
    e_ = E(OwnerPeer());
    playerInput_ = e_->human->input;
    e_->OnEnteringVehicleChanged.Add([this](bool v) { walking_.push_back(v); });
    e_->AddVehicleNear(*OwnerPeer().Find<TestVehicle>(vehicle_));
  }
  void Board() {
    On(OwnerPeer(), [&] { e_->EnterVehicle(OwnerPeer().Find<TestVehicle>(vehicle_)); });
  }
  // Requests the host's sides received, in order, over every seat of the vehicle.
  std::vector<TestEnterSide::Request> Requests() {
    std::vector<TestEnterSide::Request> out;
    for (TestEnterSide* side : Host().net->GetSpawnedObject(vehicle_)->GetGameObject().GetComponentsInChildren<TestEnterSide>())
      out.insert(out.end(), side->requests.begin(), side->requests.end());
    return out;
  }
  bool InputGivenBack() const { return e_->human->input == playerInput_; }

  std::uint64_t vehicle_ = 0;
  EntityController* e_ = nullptr;
  std::shared_ptr<MovementInput> playerInput_;
  std::vector<bool> walking_;
};

TEST_F(BoardingTest, WalksToTheDoorAndAsksForTheSeat) {
  Prepare("TestCar", {1, 0, 6});
  Board();
  EXPECT_TRUE(e_->EnteringVehicle());
  EXPECT_FALSE(InputGivenBack());  // the stick no longer steers the character
  EXPECT_EQ(e_->human->input->walkDirection.Magnitude(), 0.5f);  // walking pace
  ASSERT_TRUE(StepUntil([&] { return !Requests().empty(); }, 400));
  Settle();
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].entity, id_);
  EXPECT_EQ(requests[0].sender, 1u);
  // It went to the driver's side (the nearer free seat's nearer side).
  const auto* driverSide =
      Host().net->GetSpawnedObject(vehicle_)->GetTransform().Find("Driver/Side")->GetGameObject().GetComponent<TestEnterSide>();
  EXPECT_EQ(driverSide->requests.size(), 1u);
  EXPECT_FALSE(e_->EnteringVehicle());
  EXPECT_TRUE(InputGivenBack());
  EXPECT_EQ(walking_, (std::vector<bool>{true, false}));
}

TEST_F(BoardingTest, LockedCarOnlyForItsProprietor) {
  struct Case {
    std::uint64_t proprietor;
    bool boards;
  };
  for (const Case c : {Case{2, false}, Case{1, true}}) {
    SCOPED_TRACE(c.proprietor);
    peers_.clear();
    walking_.clear();
    Prepare("TestCar", {1, 0, 4});
    On(Host(), [&] { Host().Find<TestVehicle>(vehicle_)->OwnershipSettings = VehicleOwnership{true, c.proprietor}; });
    Settle();
    for (TestSeat* seat : OwnerPeer().net->GetSpawnedObject(vehicle_)->GetGameObject().GetComponentsInChildren<TestSeat>())
      seat->lockedFlag = true;
    Board();
    StepSeconds(4.0f);
    EXPECT_EQ(Requests().size(), c.boards ? 1u : 0u);
    EXPECT_EQ(walking_, c.boards ? (std::vector<bool>{true, false}) : std::vector<bool>{});
    EXPECT_TRUE(InputGivenBack());
  }
}

TEST_F(BoardingTest, WalkEndsWithoutASeatRequest) {
  struct Case {
    const char* name;
    std::function<void()> interrupt;
  };
  const Case cases[] = {
      {"the player moves the stick", [this] { playerInput_->walkDirection = {0.3f, 0}; }},
      {"the player aims", [this] { OwnerPeer().Find<TestCombat>(id_)->combatMode = true; }},
      {"the seat is taken meanwhile",
       [this] {
         for (TestSeat* s : OwnerPeer().net->GetSpawnedObject(vehicle_)->GetGameObject().GetComponentsInChildren<TestSeat>())
           s->occupied = true;
       }},
      {"the character is knocked over", [this] { OwnerState(HumanStates::Ragdolling); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers_.clear();
    walking_.clear();
    Prepare("TestCar", {1, 0, 8});
    Board();
    StepSeconds(0.5f);
    ASSERT_TRUE(e_->EnteringVehicle());
    c.interrupt();
    StepSeconds(4.0f);
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(e_->EnteringVehicle());
    EXPECT_TRUE(InputGivenBack());
    EXPECT_EQ(walking_, (std::vector<bool>{true, false}));
  }
}

TEST_F(BoardingTest, MovingTheStickHandsControlBackWithinATenthOfASecond) {
  Prepare("TestCar", {1, 0, 8});
  Board();
  StepSeconds(0.5f);
  playerInput_->walkDirection = {0, -1};
  Step(7);  // a little over 0.1 s
  EXPECT_FALSE(e_->EnteringVehicle());
  EXPECT_TRUE(InputGivenBack());
}

TEST_F(BoardingTest, FallenMotorcycleIsLiftedThenBoardedAQuarterSecondAfterItStands) {
  Prepare("TestMotorcycle", {0, 0, 5});
  auto* hostBike = Host().Find<TestMotorcycleMachine>(vehicle_);
  On(Host(), [&] { hostBike->TransitionToState(MotorcycleStates::Fallen); });
  Settle();
  auto* bike = OwnerPeer().Find<TestMotorcycleMachine>(vehicle_);
  ASSERT_EQ(bike->CurrentState(), MotorcycleStates::Fallen);
  double stoodAt = -1;
  bike->onStateChanged.Add([&](MotorcycleStates s) {
    if (s == MotorcycleStates::Still) stoodAt = OwnerPeer().rt->Time().GameTime();
  });
  Board();
  ASSERT_TRUE(StepUntil([&] { return !Requests().empty(); }, 400));
  EXPECT_EQ(hostBike->lifts, 1);
  auto* side = OwnerPeer().Find<TestEnterSide>(vehicle_);
  ASSERT_EQ(side->sentAt.size(), 1u);
  ASSERT_GE(stoodAt, 0);
  EXPECT_GE(side->sentAt[0] - stoodAt, 0.25 - 1e-6);
  EXPECT_LT(side->sentAt[0] - stoodAt, 0.25 + 0.1);
  Settle();
  EXPECT_TRUE(InputGivenBack());
}

TEST_F(BoardingTest, MotorcycleThatNeverStandsDoesNotKeepTheInput) {
  Prepare("TestMotorcycle", {0, 0, 5});
  auto* hostBike = Host().Find<TestMotorcycleMachine>(vehicle_);
  hostBike->liftOnRequest = false;
  On(Host(), [&] { hostBike->TransitionToState(MotorcycleStates::Fallen); });
  Settle();
  Board();
  ASSERT_TRUE(StepUntil([&] { return hostBike->lifts == 1; }, 400));
  StepSeconds(EntityController::kMotorcycleLiftTimeout - 0.5f);
  EXPECT_TRUE(e_->EnteringVehicle());  // still waiting
  StepSeconds(1.0f);
  EXPECT_FALSE(e_->EnteringVehicle());
  EXPECT_TRUE(InputGivenBack());
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace game::test
