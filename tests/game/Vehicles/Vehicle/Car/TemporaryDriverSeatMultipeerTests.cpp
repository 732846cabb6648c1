// The stop-gap driver's seat the car keys use until the real seats arrive: the character is
// held at the wheel, gets out by the driver's door, stands up if the car goes away, and the
// room closing with a driver inside leaves nothing half done.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/Entities/EntityController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/TemporaryDriverSeat.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// A room with one client besides the host. The walker and the car both belong to the server, so
// each test acts on the host's copies and makes its runtime calls inside a Scope on the host's
// runtime.
class TemporaryDriverSeatRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    // The hook already set is kept and called first, so this one adds to it. It has to be in place
    // before StartRoom creates the peers, or they would lack the vehicle templates.
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
    };
    StartRoom(1);
    me = SpawnWalker(eng::kServerClientId, {-4, 0, 0});
    ASSERT_TRUE(WaitReady(me));
    eng::Runtime::Scope scope(*Host().rt);
    const VehicleReference& entry = VehicleHolder::Instance()->GetVehicleByName("Sabia");
    eng::GameObject* go = Host().rt->Instantiate(entry.vehicle, {0, 0.05f, 0});
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->GetComponent<eng::NetworkObject>()->SpawnWithOwnership(eng::kServerClientId, false));
    car = go->GetComponent<Car>();
    StepSeconds(0.6f);
  }

  // Null when the seat is refused. The steps after seating give the character time to reach the
  // wheel before a test reads its position.
  TemporaryDriverSeat* Board() {
    eng::Runtime::Scope scope(*Host().rt);
    TemporaryDriverSeat* seat = TemporaryDriverSeat::SeatPlayer(*car, *E(Host(), me));
    StepSeconds(0.3f);
    return seat;
  }

  std::uint64_t me = 0;
  // Not cleared when a test destroys the car, so it must not be used after that.
  Car* car = nullptr;
};

TEST_F(TemporaryDriverSeatRoom, HeldAtTheWheelThenOutByTheDriversDoor) {
  TemporaryDriverSeat* seat = Board();
  ASSERT_NE(seat, nullptr);
  EntityController* e = E(Host(), me);
  EXPECT_EQ(e->TargetSeat(), seat);
  EXPECT_EQ(seat->GetVehicle(), car);
  EXPECT_LT(eng::Vec3::Distance(e->GetTransform().Position(), seat->GetTransform().Position()), 0.05f);
  {
    eng::Runtime::Scope scope(*Host().rt);
    // The refusal must leave the first seat working, since that one is released next.
    EXPECT_EQ(TemporaryDriverSeat::SeatPlayer(*car, *e), nullptr) << "already seated";
    seat->Release();
  }
  StepSeconds(0.3f);
  EXPECT_EQ(e->TargetSeat(), nullptr);
  // Measured in the car's own space, so the check holds however the car has settled: x = -1.2
  // passes, x = -0.5 is still inside.
  const eng::Vec3 local = car->GetTransform().InverseTransformPoint(e->GetTransform().Position());
  EXPECT_LT(local.x, -0.8f) << "beside the driver's (left) door";
  EXPECT_NEAR(e->GetTransform().Position().y, car->GetTransform().Position().y, 0.3f) << "on the ground";
  EXPECT_EQ(State(Host(), me), HumanStates::Default);
}

TEST_F(TemporaryDriverSeatRoom, TheCarGoingAwayLeavesTheDriverOnFoot) {
  ASSERT_NE(Board(), nullptr);
  {
    eng::Runtime::Scope scope(*Host().rt);
    Host().rt->Destroy(&car->GetGameObject());
  }
  StepSeconds(0.5f);
  // Looked up afresh: the character must outlive the car it sat in.
  EntityController* e = E(Host(), me);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->TargetSeat(), nullptr);
  EXPECT_EQ(State(Host(), me), HumanStates::Default);
}

TEST_F(TemporaryDriverSeatRoom, TheRoomClosingWithTheDriverInsideIsQuiet) {
  ASSERT_NE(Board(), nullptr);
  // Starts after boarding, so only messages from the teardown count.
  eng::LogCapture log;
  {
    eng::Runtime::Scope scope(*Host().rt);
    // Character first, then car, with no step between, so the seat loses both before the next
    // update.
    Host().rt->Destroy(&E(Host(), me)->GetGameObject());
    Host().rt->Destroy(&car->GetGameObject());
  }
  StepSeconds(0.2f);
  EXPECT_EQ(log.Count(eng::LogKind::Error), 0) << (log.Lines().empty() ? "" : log.Lines().front().text);
}

}  // namespace
}  // namespace game::test
