// The ragdoll across peers: launched by vehicles and falls, lying still before getting up on
// the side it lies on, dying while down, and the impact rule (strictly greater).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/MovementController.h"
#include "game/Entities/Rig/RagdollController.h"
#include "game/Entities/Rig/RiggingController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateObjects.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

// Moves a kinematic vehicle body along +x at `speed` every physics step (on every peer, as
// the vehicle's replicated pose would).
class TestDriver : public eng::Component {
 public:
  float speed = 0;
  void FixedUpdate() override {
    if (auto* body = GetComponent<eng::Rigidbody>())
      body->MovePosition(GetTransform().Position() + eng::Vec3(speed, 0, 0) * GetRuntime().Time().FixedDeltaTime());
  }
};

class Ragdolls : public CharacterRoom {
 protected:
  void Begin() {
    StartRoom(2);
    id = SpawnWalker(1, {0, 0, 0});
    ASSERT_TRUE(WaitReady(id));
    On(Owner(), [&] {
      SM(Owner(), id)->onStateChanged.Add([this](HumanStates s) { ownerStates.push_back(s); });
    });
  }
  Peer& Owner() { return Client(1); }
  bool Everywhere(HumanStates s) {
    for (auto& p : peers_)
      if (State(*p, id) != s || LocalState(*p, id) != static_cast<int>(s)) return false;
    return true;
  }
  bool WaitEverywhere(HumanStates s, int frames = 600) { return StepUntil([&] { return Everywhere(s); }, frames); }
  eng::Rigidbody& Root(Peer& p) { return *Ragdoll(p, id)->rbs[0]; }
  float Seconds() { return static_cast<float>(Owner().rt->Time().GameTime()); }
  int Count(HumanStates s) { return static_cast<int>(std::count(ownerStates.begin(), ownerStates.end(), s)); }

  std::uint64_t id = 0;
  std::vector<HumanStates> ownerStates;
};

// A body left to fall where it stands lies still, gets up a little more than two seconds
// after it stopped, and walks on; the character's object stays with the hips meanwhile.
TEST_F(Ragdolls, FallsLiesStillAndGetsUp) {
  Begin();
  Request(Owner(), id, HumanStates::Ragdolling);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
  float stillSince = -1;
  for (int f = 0; f < 600 && State(Owner(), id) == HumanStates::Ragdolling; ++f) {
    Step();
    const float speed = Root(Owner()).Velocity().Magnitude();
    if (speed >= RagdollingState::kStillSpeed) stillSince = -1;
    else if (stillSince < 0) stillSince = Seconds();
    const eng::Vec3 hips = Ragdoll(Owner(), id)->root->Position();
    const eng::Vec3 at = T(Owner(), id).Position();
    ASSERT_LT(std::hypot(hips.x - at.x, hips.z - at.z), 0.05f) << "frame " << f;
  }
  ASSERT_EQ(State(Owner(), id), HumanStates::GettingUp);
  ASSERT_GE(stillSince, 0.0f);
  EXPECT_GT(Seconds() - stillSince, RagdollingState::kStillSeconds);
  EXPECT_LT(Seconds() - stillSince, RagdollingState::kStillSeconds + 0.1f);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default, 300));
  for (auto& p : peers_) {
    EXPECT_FALSE(Ragdoll(*p, id)->Active()) << p->rt->Name();
    EXPECT_TRUE(Root(*p).IsKinematic()) << p->rt->Name();
  }
}

// Lying on the belly gets up over the front, on the back over the back, turned to where the
// head lies (or away from it).
TEST_F(Ragdolls, GetsUpOnTheSideItLiesOn) {
  struct Case {
    float pitch;  // of the hips: 90 belly down, -90 back down
    float yaw;
    const char* animation;
  };
  for (const Case c : {Case{90, 60, "GettingUpFront"}, Case{-90, -120, "GettingUpBack"}}) {
    SCOPED_TRACE(c.animation);
    peers_.clear();
    ownerStates.clear();
    Begin();
    On(Owner(), [&] {
      SM(Owner(), id)->TransitionToState(HumanStates::Ragdolling);
      eng::Transform& hips = *Ragdoll(Owner(), id)->root;
      hips.SetPositionAndRotation({0, 0.15f, 0}, eng::Quat::Euler(0, c.yaw, 0) * eng::Quat::Euler(c.pitch, 0, 0));
      SM(Owner(), id)->TransitionToState(HumanStates::GettingUp);
    });
    EXPECT_TRUE(Anim(Owner(), id)->GetCurrentAnimatorStateInfo(0).IsName(c.animation));
    EXPECT_NEAR(std::fabs(eng::DeltaAngle(T(Owner(), id).Rotation().EulerAngles().y, c.yaw)), 0.0f, 1.0f);
    ASSERT_TRUE(WaitEverywhere(HumanStates::Default, 300));
    for (auto& p : peers_) EXPECT_TRUE(Anim(*p, id)->GetCurrentAnimatorStateInfo(0).IsTag("Movement")) << p->rt->Name();
  }
}

// Health gone while ragdolled: dead, still a ragdoll, never getting up.
TEST_F(Ragdolls, DyingWhileRagdolled) {
  Begin();
  Request(Owner(), id, HumanStates::Ragdolling);
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
  StepSeconds(1.0f);
  On(Owner(), [&] { E(Owner(), id)->SetHealth(0); });
  ASSERT_TRUE(WaitEverywhere(HumanStates::Dead));
  StepSeconds(4.0f);
  EXPECT_TRUE(Everywhere(HumanStates::Dead));
  EXPECT_EQ(Count(HumanStates::GettingUp), 0);
  for (auto& p : peers_) EXPECT_TRUE(Ragdoll(*p, id)->Active()) << p->rt->Name();
  On(Owner(), [&] { E(Owner(), id)->Revive(); });
  ASSERT_TRUE(WaitEverywhere(HumanStates::Default));
  for (auto& p : peers_) EXPECT_FALSE(Ragdoll(*p, id)->Active()) << p->rt->Name();
}

// The launch velocity serves one activation only.
TEST_F(Ragdolls, LaunchVelocityIsUsedOnce) {
  Begin();
  auto launchAndMeasure = [&](bool setVelocity) {
    On(Owner(), [&] {
      if (setVelocity) Ragdoll(Owner(), id)->velocity = {0, 0, 6};
      SM(Owner(), id)->TransitionToState(HumanStates::Ragdolling);
    });
    EXPECT_EQ(Ragdoll(Owner(), id)->velocity, eng::Vec3::Zero());
    Step(2);
    const eng::Vec3 v = Root(Owner()).Velocity();
    On(Owner(), [&] { SM(Owner(), id)->TransitionToState(HumanStates::GettingUp); });
    Step(2);
    return v;
  };
  EXPECT_NEAR(launchAndMeasure(true).z, 6.0f, 0.3f);
  EXPECT_NEAR(launchAndMeasure(false).z, 0.0f, 0.3f);
}

// A vehicle knocks a walker over when its speed is strictly greater than the walker's own
// speed times the multiplier; reversing counts the same.
TEST_F(Ragdolls, ImpactRuleIsStrictlyGreater) {
  struct Case {
    float vehicleSpeed, walkerSpeed, multiplier;
    bool knocksOver;
  };
  const Case cases[] = {{6, 5, 1, true},     {5, 5, 1, false},  {5.01f, 5, 1, true}, {4.99f, 5, 1, false},
                        {10, 5, 2, false},   {10.1f, 5, 2, true}, {-6, 5, 1, true},  {0, 0, 1, false},
                        {0.5f, 0, 1, true}};
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {0, 0, 10});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vehicleSpeed << " vs " << c.walkerSpeed << " x " << c.multiplier);
    On(Host(), [&] { VehicleOf(Host(), car)->bodyVelocity = {0, 0, c.vehicleSpeed}; });
    Settle();
    On(Owner(), [&] {
      EntityController& e = *E(Owner(), id);
      e.impactResistance = c.walkerSpeed;
      e.impactResistanceMultiplier = c.multiplier;
      eng::Collision hit;
      hit.OtherRigidbody = VehicleOf(Owner(), car)->Body();
      hit.OtherObject = &VehicleOf(Owner(), car)->GetGameObject();
      e.OnCollision.Raise(hit);
    });
    EXPECT_EQ(State(Owner(), id) == HumanStates::Ragdolling, c.knocksOver);
    if (c.knocksOver) {
      // Launched along the car's heading at its speed.
      Step(2);
      const eng::Vec3 forward = VehicleOf(Owner(), car)->GetTransform().Forward();
      EXPECT_NEAR(eng::Vec3::Dot(Root(Owner()).Velocity(), forward), c.vehicleSpeed, 0.3f);
      Request(Owner(), id, HumanStates::Default);
      Settle();
    }
  }
}

// The check runs wherever the contact happens: a peer that sees the hit first predicts the
// ragdoll and follows the owner's answer.
TEST_F(Ragdolls, OtherPeersPredictTheKnockDown) {
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {0, 0, 10});
  On(Host(), [&] { VehicleOf(Host(), car)->bodyVelocity = {0, 0, 8}; });
  Settle();
  On(Client(2), [&] {
    eng::Collision hit;
    hit.OtherRigidbody = VehicleOf(Client(2), car)->Body();
    E(Client(2), id)->OnCollision.Raise(hit);
  });
  EXPECT_EQ(LocalState(Client(2), id), static_cast<int>(HumanStates::Ragdolling));
  EXPECT_EQ(State(Client(2), id), HumanStates::Default);
  StepSeconds(1.2f);  // the owner never saw it: back to walking
  EXPECT_TRUE(Everywhere(HumanStates::Default));
}

// A real contact: a fast car driving through a standing walker knocks it over.
TEST_F(Ragdolls, ACarDrivingIntoAWalker) {
  Begin();
  const std::uint64_t car = SpawnVehicle("TestCar", {-8, 0, -2.5f});
  On(Host(), [&] { VehicleOf(Host(), car)->bodyVelocity = {0, 0, 8}; });
  for (auto& p : peers_) On(*p, [&] { VehicleOf(*p, car)->GetGameObject().AddComponent<TestDriver>().speed = 8; });
  ASSERT_TRUE(StepUntil([&] { return State(Owner(), id) == HumanStates::Ragdolling; }, 180));
  ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
}

// Every peer shows the body where it really is: once it has settled, each remote copy of the
// hips lies within 0.15 m of the owner's, on the ground with it, however it was thrown.
TEST_F(Ragdolls, RemoteBodiesLieWhereTheOwnersLies) {
  struct Case {
    const char* what;
    eng::Vec3 launch;
  };
  for (const Case c : {Case{"falling where it stands", {}}, Case{"thrown sideways", {7, 2, 3}},
                       Case{"thrown up and back", {-2, 6, -5}}}) {
    SCOPED_TRACE(c.what);
    peers_.clear();
    ownerStates.clear();
    Begin();
    On(Owner(), [&] {
      Ragdoll(Owner(), id)->velocity = c.launch;
      SM(Owner(), id)->TransitionToState(HumanStates::Ragdolling);
    });
    ASSERT_TRUE(WaitEverywhere(HumanStates::Ragdolling));
    // Once the owner's body has come to rest (it gets up two seconds later).
    ASSERT_TRUE(StepUntil([&] { return Root(Owner()).Velocity().Magnitude() < 0.05f; }, 600));
    StepSeconds(0.5f);
    ASSERT_EQ(State(Owner(), id), HumanStates::Ragdolling);
    const eng::Vec3 owner = Ragdoll(Owner(), id)->root->Position();
    for (Peer* p : {&Host(), &Client(2)}) {
      const eng::Vec3 remote = Ragdoll(*p, id)->root->Position();
      EXPECT_LT(eng::Vec3::Distance(owner, remote), 0.15f) << p->rt->Name() << ": owner " << owner.x << " " << owner.y << " " << owner.z << ", here "
                            << remote.x << " " << remote.y << " " << remote.z;
    }
    // And the character objects with them (what the name plates and the culling follow).
    for (Peer* p : {&Host(), &Client(2)})
      EXPECT_LT(eng::Vec3::Distance(T(*p, id).Position(), T(Owner(), id).Position()), 0.15f) << p->rt->Name();
  }
}

}  // namespace
}  // namespace game::test
