// Motorcycles in a room of several peers with real characters: the rider's client rides,
// leans into turns and crashes, everyone sees the bike lean, fall and its rider thrown into
// ragdoll, and anyone may have it lifted; a pillion passenger rides along and gets off; a
// trick the rider picks shows on every peer, only above 20 degrees of wheelie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/InstrumentPanels.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/MotorcycleDrivingControls.h"
#include "game/Vehicles/Vehicle/Motorcycle/TricksSystem/TricksController.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/ParkedCars.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "tests/game/support/CharacterRoom.h"
#include "tests/game/support/VehicleRoom.h"

namespace game::test {
namespace {

class MotorcycleRoom : public CharacterRoom {
 protected:
  void SetUp() override {
    CharacterRoom::SetUp();
    auto prepare = onPeerCreated;
    onPeerCreated = [prepare](Peer& p) {
      prepare(p);
      eng::Runtime::Scope scope(*p.rt);
      RegisterVehicleTemplates(*p.rt);
    };
  }

  std::uint64_t SpawnBike(const std::string& model, eng::Vec3 at) {
    const std::uint64_t id = Spawn(VehicleTemplateName(model), eng::kServerClientId, at, false);
    On(Host(), [&] { Bike(Host(), id)->NV_FuelAmount = 1; });
    Settle();
    return id;
  }
  static Motorcycle* Bike(Peer& p, std::uint64_t id) { return p.Find<Motorcycle>(id); }
  static MotorcycleStates BikeState(Peer& p, std::uint64_t id) {
    Motorcycle* m = Bike(p, id);
    return m && m->stateMachine ? m->stateMachine->CurrentState() : MotorcycleStates::AmountOfStates;
  }
  bool BikeEverywhere(std::uint64_t bike, MotorcycleStates s) {
    for (auto& p : peers_)
      if (BikeState(*p, bike) != s) return false;
    return true;
  }
  bool HumanEverywhere(std::uint64_t who, HumanStates s) {
    for (auto& p : peers_)
      if (State(*p, who) != s) return false;
    return true;
  }
  void SitDown(std::uint64_t bike, int index, std::uint64_t who) {
    Claim(bike, index, who);
    ASSERT_TRUE(StepUntil([&] { return HumanEverywhere(who, HumanStates::EnteringVehicle); }));
    for (auto& p : peers_) On(*p, [&] { Anim(*p, who)->Play("Sitting", 0, 0); });
    ASSERT_TRUE(StepUntil([&] { return HumanEverywhere(who, HumanStates::OnVehicle); }, 300));
  }
  MotorcycleDrivingControls& Controls(Peer& p, std::uint64_t bike) {
    MotorcycleDrivingControls* out = nullptr;
    On(p, [&] {
      p.rt->Build("Piloto", [&](eng::GameObject& go) { out = &go.AddComponent<MotorcycleDrivingControls>(); });
      out->Ride(Bike(p, bike));
    });
    return *out;
  }
  static TricksController* Tricks(Peer& p, std::uint64_t bike) {
    return Bike(p, bike)->seats[0]->GetComponent<TricksController>();
  }
};

TEST_F(MotorcycleRoom, EveryoneSeesTheBikeLeanCrashThrowItsRiderAndStandUpAgain) {
  StartRoom(2);
  const std::uint64_t rider = SpawnWalker(1, {0, 0, -150});
  ASSERT_TRUE(WaitReady(rider));
  const std::uint64_t bike = SpawnBike("Sarue", {1.5f, 0, -150});
  EXPECT_TRUE(BikeEverywhere(bike, MotorcycleStates::Still));
  SitDown(bike, 0, rider);
  ASSERT_TRUE(StepUntil([&] { return BikeEverywhere(bike, MotorcycleStates::BeingDriven); }));
  EXPECT_TRUE(Bike(Client(1), bike)->IsOwner());  // the rider's client rides it

  MotorcycleDrivingControls& d = Controls(Client(1), bike);
  StepSeconds(1.5f);  // the engine starts
  d.throttleButton = 1;
  StepSeconds(3);
  // The dashboard is live on the rider's device only; everyone else sees it dark.
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    PanelController* dash = Bike(*p, bike)->GetGameObject().GetComponentInChildren<PanelController>();
    ASSERT_NE(dash, nullptr);
    const bool rider = p.get() == &Client(1);
    EXPECT_EQ(dash->Live(), rider);
    EXPECT_EQ(dash->SpeedPointer->GetGameObject().ActiveSelf(), rider);
    if (rider) {
      const float kmh = Bike(*p, bike)->body->Velocity().Magnitude() * 3.6f;
      float angle = 0;
      eng::Vec3 axis;
      dash->SpeedPointer->LocalRotation().ToAngleAxis(angle, axis);
      EXPECT_NEAR(angle, kmh / dash->SpeedMax * dash->SpeedRotation, 3);
    }
  }
  d.steeringInput = 1;  // a right turn
  StepSeconds(1);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    // Right side down on every peer, and upright enough to be riding.
    EXPECT_LT(Bike(*p, bike)->GetTransform().Right().y, -0.15f);
    EXPECT_GT(Bike(*p, bike)->GetTransform().Up().y, 0.7f);
    EXPECT_EQ(BikeState(*p, bike), MotorcycleStates::BeingDriven);
  }
  d.steeringInput = 0;
  StepSeconds(1.5f);
  ASSERT_GT(Bike(Client(1), bike)->Speed(), 8);

  // A wall ahead of it, on every peer.
  const eng::Vec3 at = Bike(Client(1), bike)->GetTransform().Position() + Bike(Client(1), bike)->forward() * 6;
  for (auto& p : peers_)
    On(*p, [&] {
      p->rt->Build("Muro", [&](eng::GameObject& wall) {
        wall.GetTransform().SetPosition(at + eng::Vec3{0, 1, 0});
        wall.GetTransform().SetForward(Bike(Client(1), bike)->forward());
        wall.AddComponent<eng::BoxCollider>().SetSize({30, 2, 1});
      });
    });
  ASSERT_TRUE(StepUntil([&] { return BikeEverywhere(bike, MotorcycleStates::Fallen); }, 300));
  ASSERT_TRUE(StepUntil([&] { return HumanEverywhere(rider, HumanStates::Ragdolling); }, 60));
  Settle();
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_TRUE(Ragdoll(*p, rider)->Active());
    EXPECT_FALSE(SeatOf(*p, bike)->IsOccupied());
  }
  // It stays down; the other player walking up to ride it has it lifted onto its stand.
  StepSeconds(1);
  EXPECT_TRUE(BikeEverywhere(bike, MotorcycleStates::Fallen));
  On(Client(2), [&] { Bike(Client(2), bike)->stateMachine->LiftMotorcycleServerRpc(); });
  ASSERT_TRUE(StepUntil([&] { return BikeEverywhere(bike, MotorcycleStates::Still); }, 120));
}

TEST_F(MotorcycleRoom, APillionRulesTricksOutAndATrickShowsEverywhereOnlyAboveTwentyDegrees) {
  StartRoom(2);
  const std::uint64_t rider = SpawnWalker(1, {0, 0, -150});
  const std::uint64_t pillion = SpawnWalker(2, {0, 0, -152});
  ASSERT_TRUE(WaitReady(rider));
  ASSERT_TRUE(WaitReady(pillion));
  const std::uint64_t bike = SpawnBike("Sarue", {1.5f, 0, -150});
  SitDown(bike, 0, rider);
  SitDown(bike, 1, pillion);
  ASSERT_TRUE(StepUntil([&] { return BikeEverywhere(bike, MotorcycleStates::BeingDriven); }));
  StepSeconds(0.2f);
  for (auto& p : peers_) EXPECT_FALSE(Tricks(*p, bike)->DoTrick) << p->rt->Name();

  MotorcycleDrivingControls& d = Controls(Client(1), bike);
  StepSeconds(1.5f);
  d.throttleButton = 1;
  StepSeconds(1);
  // The pillion rides along, seated on every peer.
  for (auto& p : peers_) {
    EXPECT_EQ(State(*p, pillion), HumanStates::OnVehicle) << p->rt->Name();
    EXPECT_EQ(T(*p, pillion).Parent(), &Bike(*p, bike)->GetTransform()) << p->rt->Name();
  }
  // With the pillion aboard a trick is refused even on a wheelie.
  On(Client(1), [&] { Tricks(Client(1), bike)->SetTrick(1); });
  d.wheelieKey = true;
  StepSeconds(2);
  EXPECT_GT(Bike(Client(1), bike)->AngleOnWheelie(), 20);
  for (auto& p : peers_) EXPECT_FALSE(Tricks(*p, bike)->NV_TrickHappening.Value()) << p->rt->Name();
  d.wheelieKey = false;
  d.throttleButton = 0;
  d.brakeButton = d.handbrakeButton = 1;
  StepSeconds(3);
  d.brakeButton = d.handbrakeButton = 0;

  // The pillion gets off; tricks come back (checked every physics step).
  LeaveSeat(bike, 1, pillion);
  ASSERT_TRUE(StepUntil([&] { return HumanEverywhere(pillion, HumanStates::Default); }, 600));
  StepSeconds(0.2f);
  for (auto& p : peers_) EXPECT_TRUE(Tricks(*p, bike)->DoTrick) << p->rt->Name();

  // Riding on both wheels a chosen trick changes nothing.
  On(Client(1), [&] { Tricks(Client(1), bike)->SetTrick(1); });  // hands off the bars
  d.throttleButton = 1;
  StepSeconds(2);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_EQ(Tricks(*p, bike)->NV_CurrentTrick.Value(), 1);
    EXPECT_FALSE(Tricks(*p, bike)->NV_TrickHappening.Value());
    EXPECT_FLOAT_EQ(Rig(*p, rider)->GetWeight(RigPart::LeftArm), 1);
  }
  // Up past 20 degrees: every peer shows it, the hands let go.
  d.wheelieKey = true;
  ASSERT_TRUE(StepUntil([&] {
    for (auto& p : peers_)
      if (!Tricks(*p, bike)->NV_TrickHappening.Value()) return false;
    return true;
  }, 240));
  EXPECT_GT(Bike(Client(1), bike)->AngleOnWheelie(), 20);
  StepSeconds(0.7f);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_LT(Rig(*p, rider)->GetWeight(RigPart::LeftArm), 0.05f);
    EXPECT_LT(Rig(*p, rider)->GetWeight(RigPart::RightArm), 0.05f);
    EXPECT_FLOAT_EQ(Rig(*p, rider)->GetWeight(RigPart::Head), 1);
  }
  // Down again: over everywhere, hands back on the bars.
  d.wheelieKey = false;
  d.throttleButton = 0;
  ASSERT_TRUE(StepUntil([&] {
    for (auto& p : peers_)
      if (Tricks(*p, bike)->NV_TrickHappening.Value()) return false;
    return true;
  }, 240));
  StepSeconds(0.7f);
  for (auto& p : peers_) EXPECT_FLOAT_EQ(Rig(*p, rider)->GetWeight(RigPart::LeftArm), 1) << p->rt->Name();
}

}  // namespace
}  // namespace game::test


namespace game::test {
namespace {

class ParkedMotorcyclesRoom : public VehicleRoom {};

// The street's free motorcycles: nobody's, open, fuelled, on their stands on every peer, and
// asleep where they stand.
TEST_F(ParkedMotorcyclesRoom, FreeBikesStandOnTheirStandsOpenFullAndAsleep) {
  StartRoom(1);
  ParkedCars* parked = nullptr;
  {
    eng::Runtime::Scope scope(*Host().rt);
    Host().rt->Build("Motos estacionadas", [&](eng::GameObject& go) {
      parked = &go.AddComponent<ParkedCars>();
      parked->settings.models = {"Sarue", "Carcara"};
      parked->spots = {{{-10, 0, 0}, 0}, {{0, 0, 0}, 90}};
    });
  }
  ASSERT_TRUE(StepUntil([&] { return parked->Done(); }));
  StepSeconds(3);
  ASSERT_EQ(parked->cars.size(), 2u);
  for (std::size_t i = 0; i < parked->cars.size(); ++i) {
    SCOPED_TRACE(i);
    Motorcycle* bike = parked->cars[i]->GetComponent<Motorcycle>();
    ASSERT_NE(bike, nullptr);
    EXPECT_FALSE(bike->GetOwnershipSettings().hasOwner);
    EXPECT_EQ(bike->LockState(), VehicleLockState::Unlocked);
    EXPECT_EQ(bike->NV_FuelAmount.Value(), 1.0f);
    EXPECT_TRUE(bike->body->IsSleeping());
    EXPECT_LT(eng::Vec3::Distance(bike->GetTransform().Position(), parked->spots[i].Position), 0.4f);
    for (Peer* p : {&Host(), &Client(1)}) {
      Motorcycle* seen = p->Find<Motorcycle>(bike->NetworkObjectId());
      ASSERT_NE(seen, nullptr);
      ASSERT_NE(seen->stateMachine.Get(), nullptr);
      EXPECT_EQ(seen->stateMachine->CurrentState(), MotorcycleStates::Still);
      // Leaning on its stand.
      const float lean = std::asin(std::clamp(std::fabs(seen->GetTransform().Right().y), 0.0f, 1.0f)) * eng::kRad2Deg;
      EXPECT_NEAR(lean, kStandLean, 2) << p->rt->Name();
    }
  }
}

}  // namespace
}  // namespace game::test
