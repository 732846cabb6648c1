// The walk to a vehicle's door on the character's own device, and the seat request it ends
// with on the host. The vehicles stay put; their seats and sides are the real ones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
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
  // The host's seats of the vehicle.
  std::vector<Seat*> HostSeats() {
    return Host().net->GetSpawnedObject(vehicle_)->GetGameObject().GetComponentsInChildren<Seat>();
  }
  // The seat the host has given (or reserved for) the character, or none.
  Seat* SeatAsked() {
    for (Seat* seat : HostSeats())
      if (seat->entityOccuping() == id_ || seat->ReservedFor() == id_) return seat;
    return nullptr;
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
  ASSERT_TRUE(StepUntil([&] { return SeatAsked() != nullptr; }, 400));
  Settle();
  // It went to the driver's side (the nearer free seat's nearer side), beside which it stands,
  // and the seat is its: the car is driven from its client now.
  Seat* seat = SeatAsked();
  ASSERT_NE(seat, nullptr);
  EXPECT_EQ(seat->GetGameObject().Name(), "Driver");
  EXPECT_EQ(seat->entityOccuping(), id_);
  EXPECT_EQ(Host().net->GetSpawnedObject(vehicle_)->OwnerClientId(), 1u);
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
    On(Host(), [&] {
      Host().Find<TestVehicle>(vehicle_)->OwnershipSettings = VehicleOwnership{true, c.proprietor};
      for (Seat* seat : HostSeats()) seat->locked = true;
    });
    Settle();
    Board();
    StepSeconds(4.0f);
    EXPECT_EQ(SeatAsked() != nullptr, c.boards);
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
         On(Host(), [&] {
           for (Seat* s : HostSeats()) s->NV_Data = SeatValues{true, 999};
         });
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
    EXPECT_EQ(SeatAsked(), nullptr);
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
  // When the host first hears of the boarding (its request went right after the lift).
  double askedAt = -1;
  Board();
  ASSERT_TRUE(StepUntil(
      [&] {
        if (askedAt < 0 && SeatAsked()) askedAt = Host().rt->Time().GameTime();
        return askedAt >= 0;
      },
      400));
  EXPECT_EQ(hostBike->lifts, 1);
  ASSERT_GE(stoodAt, 0);
  // A quarter second after it stood, give or take the trip to the host.
  EXPECT_GE(askedAt - stoodAt, 0.25 - 1e-6);
  EXPECT_LT(askedAt - stoodAt, 0.25 + 0.15);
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
  EXPECT_EQ(SeatAsked(), nullptr);
}

}  // namespace
}  // namespace game::test
