// A character walks, runs, turns and falls under its owner's input, and every peer follows.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/AnimationLibrary.h"
#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/CharacterTemplate.h"
#include "game/Entities/Human/MovementController.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStateMachine.h"
#include "tests/game/support/CharacterRoom.h"

namespace game::test {
namespace {

class Walking : public CharacterRoom {
 protected:
  // A room with client 1's character at `at`, on a platform of `platform` metres if not 0.
  void Begin(eng::Vec3 at = {}, float platform = 0) {
    StartRoom(2);
    if (platform > 0) Platform(platform, 1.0f);
    id = SpawnWalker(1, at);
    ASSERT_TRUE(WaitReady(id));
  }
  Peer& Owner() { return Client(1); }
  eng::Vec3 Pos(Peer& p) { return T(p, id).Position(); }
  float Yaw(Peer& p) { return T(p, id).Rotation().EulerAngles().y; }
  float ClipSpeed(const char* clip) {
    const eng::AnimationClip* c = CharacterContent::Of(*Host().rt)->animation->Clip(clip).get();
    return c ? c->rootVelocity.Magnitude() : 0.0f;
  }
  // A block whose top is at `height`, under the character's start and ending at z = `edge`.
  void Platform(float height, float edge) {
    for (auto& p : peers_)
      On(*p, [&] {
        p->rt->Build("Platform", [&](eng::GameObject& go) {
          go.GetTransform().SetPosition({0, height / 2, edge - 10});
          go.AddComponent<eng::BoxCollider>().SetSize({20, height, 20});
        });
      });
  }

  std::uint64_t id = 0;
};

// The stick's length picks the gait, and the ground covered is the gait's root motion.
TEST_F(Walking, GaitAndSpeedFollowTheStick) {
  struct Case {
    float stick;
    float blend;
    const char* clip;
  };
  for (const Case c : {Case{0.3f, 0.5f, "Walk"}, Case{0.5f, 0.5f, "Walk"}, Case{0.51f, 1.0f, "Run"}, Case{1.0f, 1.0f, "Run"}}) {
    SCOPED_TRACE(c.stick);
    peers_.clear();
    Begin();
    Steer(Owner(), id, {0, c.stick});
    StepSeconds(1.0f);  // the blend ramps at 2 per second
    EXPECT_FLOAT_EQ(MC(Owner(), id)->YVelocity, c.blend);
    const eng::Vec3 a = Pos(Owner());
    StepSeconds(2.0f);
    const float covered = eng::Vec3::Distance(a, Pos(Owner()));
    EXPECT_NEAR(covered, 2.0f * ClipSpeed(c.clip), 0.05f * 2.0f * ClipSpeed(c.clip));
    EXPECT_NEAR(Pos(Owner()).y, 0.0f, 0.02f);
  }
}

TEST_F(Walking, EveryPeerFollowsPositionHeadingAndGait) {
  Begin();
  Steer(Owner(), id, {1, 1}, {0, 1});
  StepSeconds(2.0f);
  Steer(Owner(), id, {-1, 0.4f}, {0, 1});
  StepSeconds(1.5f);
  // In motion the copies trail by a few network ticks (owner to host to the other client,
  // then the glide over one tick).
  const float trail = ClipSpeed("Run") * 4.0f / 30.0f;
  for (auto& p : peers_) EXPECT_LT(eng::Vec3::Distance(Pos(*p), Pos(Owner())), trail) << p->rt->Name();
  Steer(Owner(), id, {0, 0});
  StepSeconds(1.0f);
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_LT(eng::Vec3::Distance(Pos(*p), Pos(Owner())), 0.02f);
    EXPECT_NEAR(std::fabs(eng::DeltaAngle(Yaw(*p), Yaw(Owner()))), 0.0f, 0.5f);
    EXPECT_NEAR(MC(*p, id)->YVelocity, 0.0f, 1e-4f);
    EXPECT_EQ(State(*p, id), HumanStates::Default);
  }
}

// Another peer's blend values move smoothly over one network tick after each change.
TEST_F(Walking, RemoteBlendGlidesOverOneTick) {
  Begin();
  Steer(Owner(), id, {0, 1});
  float last = 0;
  float biggestJump = 0;
  for (int f = 0; f < 60; ++f) {
    Step();
    const float y = MC(Client(2), id)->YVelocity;
    biggestJump = std::max(biggestJump, y - last);
    EXPECT_GE(y, last - 1e-5f);
    last = y;
  }
  EXPECT_NEAR(last, 1.0f, 1e-4f);
  // Never more than the owner's own change over one tick and one frame.
  EXPECT_LE(biggestJump, 2.0f * (1.0f / 30.0f + 1.0f / 60.0f) + 1e-3f);
}

// Free steering turns at most 270 degrees a second and settles 5 degrees beside the walking
// direction; letting go of the stick stops the turn.
TEST_F(Walking, TurnsTowardsTheStickAtABoundedRate) {
  Begin();
  ASSERT_NEAR(Yaw(Owner()), 0.0f, 1e-3f);
  Steer(Owner(), id, {1, 0}, {0, 1});  // to the right of the look: heading 90
  StepSeconds(0.2f);
  EXPECT_NEAR(Yaw(Owner()), 270.0f * 0.2f, 270.0f / 60.0f + 0.5f);
  StepSeconds(1.0f);
  EXPECT_NEAR(Yaw(Owner()), 95.0f, 0.5f);
  Steer(Owner(), id, {0, 0}, {0, 1});
  const float held = Yaw(Owner());
  StepSeconds(0.5f);
  EXPECT_NEAR(Yaw(Owner()), held, 0.5f);
  Steer(Owner(), id, {0, -1}, {-1, 0});  // back from a look to the left (-x): heading +90 again
  StepSeconds(1.0f);
  EXPECT_NEAR(Yaw(Owner()), 95.0f, 0.5f);
}

// Stepping down, walking off a ledge and off a roof.
TEST_F(Walking, DropsAreSteppedFallenOrRagdolled) {
  struct Case {
    float height;
    bool falls;
    bool ragdolls;
  };
  for (const Case c : {Case{0.25f, false, false}, Case{1.0f, true, false}, Case{4.0f, true, true}}) {
    SCOPED_TRACE(c.height);
    peers_.clear();
    Begin({0, c.height, 0}, c.height);
    ASSERT_NEAR(Pos(Owner()).y, c.height, 0.02f);
    Steer(Owner(), id, {0, 0.4f});
    bool sawFalling = false, remoteSawFalling = false;
    for (int f = 0; f < 240 && State(Owner(), id) == HumanStates::Default; ++f) {
      Step();
      sawFalling |= MC(Owner(), id)->isFalling.Value();
      remoteSawFalling |= Anim(Client(2), id)->GetBool("Falling");
    }
    EXPECT_EQ(sawFalling, c.falls);
    if (c.ragdolls) {
      EXPECT_EQ(State(Owner(), id), HumanStates::Ragdolling);
      Settle();
      EXPECT_TRUE(MC(Client(2), id)->isFalling.Value());
      EXPECT_EQ(State(Client(2), id), HumanStates::Ragdolling);
    } else {
      EXPECT_EQ(remoteSawFalling, c.falls);
      EXPECT_EQ(State(Owner(), id), HumanStates::Default);
      EXPECT_NEAR(Pos(Owner()).y, 0.0f, 0.02f);
      EXPECT_GT(Pos(Owner()).z, 1.5f);
      EXPECT_FALSE(MC(Owner(), id)->isFalling.Value());
    }
  }
}

// The spawn manager places a character on its owner with a client call.
TEST_F(Walking, PlacedByTheServer) {
  Begin();
  const eng::Vec3 at{12, 0, -7};
  const eng::Quat facing = eng::Quat::Euler(0, 135, 0);
  On(Host(), [&] { MC(Host(), id)->SetPositionAndRotationClientRpc.Send({1}, at, facing); });
  Settle();
  Settle();
  for (auto& p : peers_) {
    SCOPED_TRACE(p->rt->Name());
    EXPECT_LT(eng::Vec3::Distance(Pos(*p), at), 0.02f);
    EXPECT_NEAR(std::fabs(eng::DeltaAngle(Yaw(*p), 135.0f)), 0.0f, 0.5f);
  }
}

}  // namespace
}  // namespace game::test
