// The human states across a host and two clients: what each state switches on every peer,
// what only the owner, the server or the local player does, and the transition table.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkObject.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/AnimatorController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/Minimap/MinimapIcon.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/EnterSide.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class CharacterStates : public CharacterRoom {
 protected:
  void Begin(const std::string& templ = "Character") {
    StartRoom(2);
    id = SpawnWalker(1, {0, 0, 0}, templ);
    ASSERT_TRUE(WaitReady(id));
  }
  Peer& Owner() { return Client(1); }
  bool Everywhere(HumanStates s) {
    for (auto& p : peers_)
      if (State(*p, id) != s || LocalState(*p, id) != static_cast<int>(s)) return false;
    return true;
  }
  bool WaitEverywhere(HumanStates s, int frames = 600) { return StepUntil([&] { return Everywhere(s); }, frames); }
  void SetHealth(float h) {
    On(Owner(), [&] {
      if (h > 0 && E(Owner(), id)->IsDead())
        E(Owner(), id)->Revive();
      else
        E(Owner(), id)->SetHealth(h);
    });
  }
  // Every peer plays the boarding animation, as the enter side does.
  void PlaySittingEverywhere() {
    for (auto& p : peers_) On(*p, [&] { Anim(*p, id)->Play("Sitting", 0, 0); });
  }
  // Seats the character in `vehicle`'s seat `index` and waits until it is seated everywhere.
  void SitDown(std::uint64_t vehicle, int index = 0) {
    Claim(vehicle, index, id);
    ASSERT_TRUE(WaitEverywhere(HumanStates::EnteringVehicle));
    PlaySittingEverywhere();
    ASSERT_TRUE(WaitEverywhere(HumanStates::OnVehicle, 300));
  }
  // The walking body exists, the animator runs, the ragdoll is off.
  struct Body {
    bool walking, animating, ragdolled;
    bool operator==(const Body&) const = default;
  };
  Body BodyOf(Peer& p) {
    return {MC(p, id)->IsActiveAndEnabled() && MC(p, id)->HasBody(), Anim(p, id)->Enabled(), Ragdoll(p, id)->Active()};
  }
  std::string Named(Peer& p) { return p.rt->Name(); }

  std::uint64_t id = 0;
};

// What each state turns on and off is the same on every peer.
TEST_F(CharacterStates, EachStateSwitchesTheBodyOnEveryPeer) {
  Begin();
  struct Case {
    std::function<void()> reach;
    HumanStates state;
    Body body;
  };
  const Case cases[] = {
      {[] {}, HumanStates::Default, {true, true, false}},
      {[&] { Request(Owner(), id, HumanStates::Ragdolling); }, HumanStates::Ragdolling, {false, false, true}},
      {[&] { Request(Owner(), id, HumanStates::GettingUp); }, HumanStates::GettingUp, {true, true, false}},
      {[&] { Request(Owner(), id, HumanStates::CustomizingClothing); }, HumanStates::CustomizingClothing,
       {false, true, false}},
      {[&] { Request(Owner(), id, HumanStates::Default); }, HumanStates::Default, {true, true, false}},
      {[&] { SetHealth(0); }, HumanStates::Dead, {false, false, true}},
      {[&] { SetHealth(1); }, HumanStates::Default, {true, true, false}},
      {[&] { Request(Owner(), id, HumanStates::ChangingSeat); }, HumanStates::ChangingSeat, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    c.reach();
    ASSERT_TRUE(WaitEverywhere(c.state, 120));
    Settle();
    for (auto& p : peers_) EXPECT_EQ(BodyOf(*p), c.body) << Named(*p);
  }
}

// The camera and the death screen are the local player's; the other peers' are left alone.
TEST_F(CharacterStates, CameraAndDeathScreenOnlyForTheLocalPlayer) {
  Begin();
  for (auto& p : peers_) Camera(*p)->given.clear();
  Request(Owner(), id, HumanStates::Ragdolling);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
  SetHealth(0);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Dead));
  Camera(Owner())->firstPerson = true;
  SetHealth(1);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    const bool local = p.get() == &Owner();
    TestCamera& cam = *Camera(*p);
    ASSERT_EQ(cam.given.size(), local ? 3u : 0u);
    if (!local) continue;
    eng::Transform* target = E(*p, id)->CameraConfig()->cameraOptions.target.Get();
    // Ragdolling and dying jump to the body; walking again eases back.
    EXPECT_TRUE(cam.given[0].DontDoTransition);
    EXPECT_TRUE(cam.given[1].DontDoTransition);
    EXPECT_FALSE(cam.given[2].DontDoTransition);
    for (const auto& d : cam.given) EXPECT_EQ(d.target.Get(), target);
    EXPECT_FALSE(cam.firstPerson);
  }
  for (auto& p : peers_) {
    auto* screen = p->rt->FindObjectOfType<DeathCanvas>(true);
    EXPECT_EQ(screen->Shown(), p.get() == &Owner()) << Named(*p);
  }
}

// Others do not see a player trying on clothes; they see the same renderers again after.
TEST_F(CharacterStates, ShopHidesTheCharacterFromOthersOnly) {
  Begin();
  for (auto& p : peers_) {
    AddRenderer(*p, id, "Shirt", true);
    AddRenderer(*p, id, "Hat", false);  // hidden by the wardrobe
  }
  auto shown = [&](Peer& p, const char* name) { return RendererShown(p, id, name); };
  Request(Owner(), id, HumanStates::CustomizingClothing);
  ASSERT_TRUE(WaitEverywhere(HumanStates::CustomizingClothing));
  for (auto& p : peers_) EXPECT_EQ(shown(*p, "Shirt"), p.get() == &Owner()) << Named(*p);
  Request(Owner(), id, HumanStates::Default);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  for (auto& p : peers_) {
    EXPECT_TRUE(shown(*p, "Shirt")) << Named(*p);
    EXPECT_FALSE(shown(*p, "Hat")) << Named(*p);
  }
}

// Boarding and sitting: the seat assignment starts it on every peer, the owner alone talks
// to the seat, and the seated pose follows the seat's targets.
TEST_F(CharacterStates, SittingInACar) {
  Begin("ClothedCharacter");
  const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
  On(Host(), [&] { VehicleOf(Host(), car)->OwnershipSettings = VehicleOwnership{true, 1}; });
  Settle();
  for (auto& p : peers_) E(*p, id)->vehiclesNear.emplace_back(VehicleOf(*p, car));
  for (auto& p : peers_) Camera(*p)->given.clear();

  SeatJournal journal;
  journal.Watch(*SeatOf(Host(), car));
  Claim(car, 0, id);
  ASSERT_TRUE(WaitEverywhere(HumanStates::EnteringVehicle));
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    EXPECT_FALSE(MC(*p, id)->IsActiveAndEnabled());
    EXPECT_EQ(E(*p, id)->currentSeat.Get(), SeatOf(*p, car));
  }
  // Still walking animation: boarding waits for the climb-in.
  StepSeconds(0.5f);
  EXPECT_TRUE(Everywhere(HumanStates::EnteringVehicle));
  PlaySittingEverywhere();
  ASSERT_TRUE(WaitEverywhere(HumanStates::OnVehicle, 300));
  Settle();
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{fmt::format("sit {}", id), "cooldown on", "cooldown off"}));

  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    const bool local = p.get() == &Owner();
    Seat* seat = SeatOf(*p, car);
    EXPECT_LT(eng::Vec3::Distance(T(*p, id).Position(), seat->GetTransform().Position()), 1e-3f);
    const eng::AnimatorStateInfo layer0 = Anim(*p, id)->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(layer0.IsName("Sitting"));
    EXPECT_GE(layer0.normalizedTime, 1.0f);
    RiggingController* rig = Rig(*p, id);
    for (int part = 0; part < kRigPartCount; ++part) EXPECT_FLOAT_EQ(rig->GetWeight(static_cast<RigPart>(part)), 1.0f);
    EXPECT_EQ(rig->Hips->mpc->Sources.size(), 1u);
    EXPECT_EQ(rig->Hips->mpc->Sources[0].transform.Get(), seat->CharacterIKTarget.Hips.Get());
    EXPECT_EQ(rig->LeftLeg->tik->Hint.Get(), seat->CharacterIKTarget.LeftKnee.Get());
    EXPECT_TRUE(E(*p, id)->vehiclesNear.empty());
    // A car hides the hat and the backpack.
    const auto& updates = p->Find<TestClothing>(id)->updates;
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back(), (std::vector<ClothingCategory>{ClothingCategory::Hat, ClothingCategory::Backpack}));
    // Only the proprietor's own screen loses the car's minimap icon; only its camera follows the car.
    EXPECT_EQ(VehicleOf(*p, car)->GetComponent<MinimapIcon>()->Enabled(), !local);
    ASSERT_EQ(Camera(*p)->given.size(), local ? 1u : 0u);
    if (local) { EXPECT_EQ(Camera(*p)->given[0].distance, 6.0f); }
  }
  // A seated character entering the climb-in again (a late placing, a seat's controller
  // starting over) goes straight to its end.
  On(Client(2), [&] {
    Anim(Client(2), id)->Play("Locomotion", 0, 0);
    Anim(Client(2), id)->Play("Sitting", 0, 0);
  });
  Step(2);
  EXPECT_GE(Anim(Client(2), id)->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);
}

// Getting out: a free side is asked; with every side blocked the character climbs out over
// the top and walks on.
TEST_F(CharacterStates, ExitButtonUsesAFreeSideOrClimbsOut) {
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
  SitDown(car);
  SeatJournal journal;
  journal.Watch(*SeatOf(Host(), car));
  // The free side: every peer plays the way out.
  On(Owner(), [&] { E(Owner(), id)->ExitSeat.Raise(); });
  ASSERT_TRUE(WaitEverywhere(HumanStates::ExitingVehicle));
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default, 300));
  Settle();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"free"}));
  for (auto& p : peers_) {
    // Standing on the side's point, on the ground.
    const eng::Vec3 side = SideOf(*p, car)->GetTransform().Position();
    EXPECT_LT(eng::Vec3::Distance(T(*p, id).Position(), {side.x, 0, side.z}), 0.05f) << Named(*p);
  }

  SitDown(car);
  journal.entries.clear();
  for (auto& p : peers_) BlockSides(*SeatOf(*p, car), true);
  Step(2);
  const float seatHeight = SeatOf(Owner(), car)->GetTransform().Position().y;
  On(Owner(), [&] { E(Owner(), id)->ExitSeat.Raise(); });
  EXPECT_NEAR(T(Owner(), id).Position().y, seatHeight + 2.0f, 1e-3f);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  Settle();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"free"}));
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    EXPECT_EQ(E(*p, id)->TargetSeat(), nullptr);
    EXPECT_EQ(T(*p, id).Parent(), nullptr);  // detached by the server
    EXPECT_TRUE(MC(*p, id)->IsActiveAndEnabled());
  }
}

// A climb-in that never plays does not leave the character frozen: after a bound it gives the
// seat up and walks again, on every peer.
TEST_F(CharacterStates, ClimbInThatNeverPlaysFallsBackToWalking) {
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
  SeatJournal journal;
  journal.Watch(*SeatOf(Host(), car));
  Claim(car, 0, id);
  ASSERT_TRUE(WaitEverywhere(HumanStates::EnteringVehicle));
  const double since = Owner().rt->Time().GameTime();
  // Nobody plays the climb-in.
  ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) != HumanStates::EnteringVehicle; }, 600));
  const double waited = Owner().rt->Time().GameTime() - since;
  EXPECT_GT(waited, EnteringVehicleState::kClimbInTimeout - 0.1);
  EXPECT_LT(waited, EnteringVehicleState::kClimbInTimeout + 0.5);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  Settle();
  EXPECT_EQ(journal.Count("free"), 1) << "the seat is given up";
  EXPECT_FALSE(SeatOf(Host(), car)->IsOccupied());
  EXPECT_FALSE(SeatOf(Host(), car)->onCooldown.Value()) << "nobody is left climbing in";
  for (auto& p : peers_) {
    SCOPED_TRACE(Named(*p));
    EXPECT_TRUE(MC(*p, id)->IsActiveAndEnabled());
    EXPECT_EQ(E(*p, id)->TargetSeat(), nullptr);
    EXPECT_EQ(T(*p, id).Parent(), nullptr);
  }
}

// The entry of the current state runs again when a character changes hands (a client that
// already has a character is given another: that one becomes a pedestrian there). Running it
// again sets up nothing twice: a seated character's hat and backpack are hidden once and come
// back when it gets out; a ragdoll keeps falling and its new owner follows it with one routine.
TEST_F(CharacterStates, EnteringTheCurrentStateAgainSetsUpNothingTwice) {
  Begin("ClothedCharacter");
  const std::uint64_t mine = SpawnWalker(2, {-6, 0, 0});  // client 2's own character
  ASSERT_TRUE(WaitReady(mine));
  const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
  SitDown(car);
  On(Host(), [&] { ASSERT_TRUE(Host().net->GetSpawnedObject(id)->ChangeOwnership(2)); });
  Settle();
  Peer& next = Client(2);
  ASSERT_TRUE(E(next, id)->IsOwner());
  auto hidden = [&](Peer& p) { return p.Find<TestClothing>(id)->categoriesToRemove; };
  const std::vector<ClothingCategory> seated{ClothingCategory::Hat, ClothingCategory::Backpack};
  for (auto& p : peers_) EXPECT_EQ(hidden(*p), seated) << Named(*p);
  Request(next, id, HumanStates::Default);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  for (auto& p : peers_) EXPECT_TRUE(hidden(*p).empty()) << Named(*p);


  // A ragdoll changing hands the same way: thrown up on client 1, given to client 2.
  peers_.clear();
  Begin();
  const std::uint64_t other = SpawnWalker(2, {-6, 0, 0});
  ASSERT_TRUE(WaitReady(other));
  On(Owner(), [&] {
    Ragdoll(Owner(), id)->velocity = {0, 8, 0};
    SM(Owner(), id)->TransitionToState(HumanStates::Ragdolling);
  });
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
  ASSERT_TRUE(Ragdoll(Owner(), id)->Following());
  On(Host(), [&] { ASSERT_TRUE(Host().net->GetSpawnedObject(id)->ChangeOwnership(2)); });
  Peer& taker = Client(2);
  ASSERT_TRUE(StepUntil([&] { return E(taker, id)->IsOwner(); }, 30));
  EXPECT_GT(Ragdoll(taker, id)->rbs[0]->Velocity().Magnitude(), 0.5f) << "still flying: the entry did not stop the body";
  EXPECT_TRUE(Ragdoll(taker, id)->Following()) << "the new owner follows the body";
  // It comes down, lies still and gets up; the object stays with the hips on its new owner.
  ASSERT_TRUE(StepUntil([&] { return State(taker, id) == HumanStates::GettingUp; }, 600));
  EXPECT_FALSE(Ragdoll(taker, id)->Following());
}

// Leaving a car: the jump above 4 m/s, the handbrake below it, the release once the
// animation has played, and walking again when the seat lets go. Reversing counts by its
// speed as much as driving forwards.
TEST_F(CharacterStates, LeavingACarDependsOnItsSpeed) {
  struct Case {
    float speed;
    const char* animation;
    float handbrake;
  };
  for (const Case c : {Case{3, "Unsitting", 1}, Case{4, "Unsitting", 0}, Case{5, "JumpingFromVehicle", 0},
                       Case{-3, "Unsitting", 1}, Case{-10, "JumpingFromVehicle", 0}}) {
    SCOPED_TRACE(c.speed);
    peers_.clear();
    Begin();
    const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
    // Whoever drives it (its owner) says how fast it goes.
    for (auto& p : peers_) VehicleOf(*p, car)->bodyVelocity = {0, 0, c.speed};
    SitDown(car);
    SeatJournal journal;
    journal.Watch(*SeatOf(Host(), car));
    for (auto& p : peers_) VehicleOf(*p, car)->input.Throttle = 1;
    Request(Owner(), id, HumanStates::ExitingVehicle);
    ASSERT_TRUE(WaitEverywhere(HumanStates::ExitingVehicle));
    for (auto& p : peers_) {
      EXPECT_TRUE(Anim(*p, id)->GetCurrentAnimatorStateInfo(0).IsName(c.animation)) << Named(*p);
      EXPECT_FLOAT_EQ(VehicleOf(*p, car)->input.Throttle, 0.0f);
      EXPECT_FLOAT_EQ(VehicleOf(*p, car)->input.HandBrake, c.handbrake);
    }
    EXPECT_EQ(journal.Count("free"), 0);
    ASSERT_TRUE(WaitEverywhere(HumanStates::Default, 300));
    Settle();
    EXPECT_EQ(journal.Count("free"), 1);
    for (auto& p : peers_) {
      RiggingController* rig = Rig(*p, id);
      for (int part = 0; part < kRigPartCount; ++part) EXPECT_FLOAT_EQ(rig->GetWeight(static_cast<RigPart>(part)), 0.0f);
    }
  }
}

// Dying in a car seat leaves the body slumped in it; on a motorcycle or on foot it becomes a
// ragdoll and the owner gives the seat up. A revived passenger gets out.
TEST_F(CharacterStates, DyingSeatedOrRiding) {
  struct Case {
    const char* vehicle;
    int seat;
    bool ragdolls;
  };
  for (const Case c : {Case{"TestCar", 0, false}, Case{"TestCar", 1, false}, Case{"TestMotorcycle", 0, true},
                       Case{"TestMotorcycle", 1, false}}) {
    SCOPED_TRACE(std::string(c.vehicle) + " seat " + std::to_string(c.seat));
    peers_.clear();
    Begin();
    const std::uint64_t v = SpawnVehicle(c.vehicle, {3, 0, 0});
    SitDown(v, c.seat);
    SeatJournal journal;
    journal.Watch(*SeatOf(Host(), v, c.seat));
    SetHealth(0);
    ASSERT_TRUE(WaitEverywhere(HumanStates::Dead));
    Settle();
    EXPECT_EQ(journal.Count("free"), c.ragdolls ? 1 : 0);  // the rider thrown off gives the seat up
    for (auto& p : peers_) {
      SCOPED_TRACE(Named(*p));
      EXPECT_EQ(Ragdoll(*p, id)->Active(), c.ragdolls);
      if (!c.ragdolls) {
        EXPECT_TRUE(Anim(*p, id)->GetCurrentAnimatorStateInfo(0).IsName("Dead"));
        EXPECT_EQ(Rig(*p, id)->Head->mac->Sources.size(), 0u);
        EXPECT_EQ(Rig(*p, id)->Hips->mpc->Sources[0].transform.Get(),
                  SeatOf(*p, v, c.seat)->CharacterIKTarget.Hips.Get());
        EXPECT_FLOAT_EQ(Rig(*p, id)->GetWeight(RigPart::LeftLeg), 1.0f);
      }
    }
    if (!c.ragdolls) {
      EXPECT_TRUE(Everywhere(HumanStates::Dead));
      SetHealth(1);
      ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
      Settle();
      EXPECT_EQ(journal.Count("free"), 1);
    }
  }
}

// A rider thrown off (a motorcycle falling): the owner's ragdoll takes the vehicle's
// velocity, leaves the seat and is no longer carried by the vehicle.
TEST_F(CharacterStates, ThrownOffAMotorcycle) {
  Begin();
  const std::uint64_t bike = SpawnVehicle("TestMotorcycle", {3, 0, 0});
  SitDown(bike);
  for (auto& p : peers_) VehicleOf(*p, bike)->bodyVelocity = {0, 0, 7};
  On(Owner(), [&] { E(Owner(), id)->ActivateRagdoll(); });
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
  EXPECT_GT(Ragdoll(Owner(), id)->rbs[0]->Velocity().z, 5.0f);
  Settle();
  EXPECT_FALSE(SeatOf(Host(), bike)->IsOccupied());
  for (auto& p : peers_) {
    EXPECT_EQ(T(*p, id).Parent(), nullptr) << Named(*p);
    EXPECT_EQ(E(*p, id)->TargetSeat(), nullptr) << Named(*p);
  }
}

// The table of exit conditions the owner evaluates once per physics step.
TEST_F(CharacterStates, TransitionTable) {
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {3, 0, 0});
  auto freeSeat = [&] { LeaveSeat(car, 0, id); };
  struct Row {
    const char* what;
    std::function<void()> cause;
    HumanStates to;
  };
  const Row rows[] = {
      {"a target seat", [&] { Claim(car, 0, id); }, HumanStates::EnteringVehicle},
      {"the seat is gone while boarding", freeSeat, HumanStates::Default},
      {"a target seat again", [&] { Claim(car, 0, id); }, HumanStates::EnteringVehicle},
      {"the climb-in has played", [&] { PlaySittingEverywhere(); }, HumanStates::OnVehicle},
      {"no health while seated", [&] { SetHealth(0); }, HumanStates::Dead},
      {"revived (still seated)", [&] { SetHealth(1); }, HumanStates::Default},
      {"no health on foot", [&] { SetHealth(0); }, HumanStates::Dead},
      {"revived", [&] { SetHealth(1); }, HumanStates::Default},
      {"thrown", [&] { Request(Owner(), id, HumanStates::Ragdolling); }, HumanStates::Ragdolling},
      {"no health while ragdolled", [&] { SetHealth(0); }, HumanStates::Dead},
      {"revived from the ragdoll", [&] { SetHealth(1); }, HumanStates::Default},
      {"seated again", [&] {
         Claim(car, 0, id);
         StepSeconds(0.2f);
         PlaySittingEverywhere();
       }, HumanStates::OnVehicle},
      {"the seat is gone while seated", freeSeat, HumanStates::Default},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.cause();
    ASSERT_TRUE(WaitEverywhere(r.to, 300));
  }
  // States that never leave on their own.
  for (HumanStates s : {HumanStates::CustomizingClothing, HumanStates::ChangingSeat}) {
    Request(Owner(), id, s);
    ASSERT_TRUE(WaitEverywhere(s));
    StepSeconds(1.0f);
    EXPECT_TRUE(Everywhere(s));
  }
}

}  // namespace
}  // namespace game::test
