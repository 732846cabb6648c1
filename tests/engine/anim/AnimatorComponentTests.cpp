// The Animator on a character in a runtime: root motion, events to components, state
// behaviours, the pose on the bones, layer masks, culling, IK hooks and controller swaps.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {
namespace {

using animtest::Near;

// Frame counts in the tests are seconds at this step: 50 frames make 1 s. Changing it shifts the
// expected times, angles and distances below.
constexpr float kDt = 0.02f;

// Each test gets a fresh Runtime with one character at the origin, its bones built and the fixture
// controller installed. The pointers refer to objects made in rt, so they must not be used beyond
// it.
struct Character : ::testing::Test {
  Runtime rt;
  GameObject* body = nullptr;
  Animator* anim = nullptr;
  Skeleton* skeleton = nullptr;

  void SetUp() override {
    body = &rt.CreateObject("Character");
    skeleton = &Skeleton::Build(*body, animtest::Humanoid());
    anim = &body->AddComponent<Animator>();
    anim->SetRuntimeAnimatorController(animtest::Human());
  }
  void Frames(int n) { rt.StepFrames(n, kDt); }
  Transform& Bone(const char* name) { return *skeleton->Bone(name); }
};

// ---- Root motion ----------------------------------------------------------------------------

TEST_F(Character, RootMotionWalksTheBodyAtTheClipSpeed) {
  struct Case {
    float x, y, yaw;
    Vec3 after2s;
  };
  const Case cases[] = {
      {0, 0.5f, 0, {0, 0, 3}},  // walk, 1.5 m/s
      {0, 1, 0, {0, 0, 8}},     // run, 4 m/s
      {0, 0.5f, 90, {3, 0, 0}}, // the same walk facing +X
      {0.5f, 0, 0, {2.4f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " yaw " << c.yaw);
    // The cases share one body and one animator. Without the reset to the origin and the Rebind,
    // the second case would start 3 m along and in mid-stride. The parameters are set after
    // Rebind, so the case does not depend on whether Rebind keeps them.
    body->GetTransform().SetPositionAndRotation({}, Quat::Euler(0, c.yaw, 0));
    anim->Rebind();
    anim->SetApplyRootMotion(true);
    anim->SetFloat("XVelocity", c.x);
    anim->SetFloat("YVelocity", c.y);
    Frames(100);
    EXPECT_TRUE(Near(body->GetTransform().Position(), c.after2s, 2e-3f));
    // The expected speed is the distance over the 2 s run, for example 3 m / 2 = 1.5 m/s. Only the
    // magnitude is compared; the position check above covers the direction.
    EXPECT_NEAR(anim->Velocity().Magnitude(), c.after2s.Magnitude() / 2, 1e-3f);
  }
}

TEST_F(Character, RootMotionOffLeavesTheBodyButReportsTheDelta) {
  anim->SetApplyRootMotion(false);
  anim->SetFloat("YVelocity", 1);
  Frames(10);
  EXPECT_TRUE(Near(body->GetTransform().Position(), {}));
  // DeltaPosition covers the last frame alone: 4 m/s for 0.02 s is 0.08 m, not the 0.8 m that ten
  // frames add up to.
  EXPECT_TRUE(Near(anim->DeltaPosition(), {0, 0, 4 * kDt}, 1e-5f));
}

TEST_F(Character, AngularRootMotionTurnsTheBody) {
  anim->SetApplyRootMotion(true);
  anim->Play("Turning");
  Frames(50);
  // The clip turns at -90 degrees a second, so after 50 frames (1 s) a body that faced +Z faces
  // -X.
  EXPECT_TRUE(Near(body->GetTransform().Forward(), {-1, 0, 0}, 2e-3f));
}

// Sums the per-frame deltas, so total is the path the body would have taken, and counts the calls
// to show there is one per frame.
struct Mover : Component, AnimatorMoveReceiver {
  Vec3 total;
  int calls = 0;
  void OnAnimatorMove(Animator& a) override {
    total += a.DeltaPosition();
    ++calls;
  }
};

TEST_F(Character, OnAnimatorMoveTakesTheMotionInsteadOfTheTransform) {
  Mover& mover = body->AddComponent<Mover>();
  anim->SetApplyRootMotion(true);
  anim->SetFloat("YVelocity", 0.5f);
  Frames(50);
  EXPECT_TRUE(Near(body->GetTransform().Position(), {}));
  EXPECT_TRUE(Near(mover.total, {0, 0, 1.5f}, 2e-3f));
  EXPECT_EQ(mover.calls, 50);
  mover.SetEnabled(false);  // a disabled receiver gives the motion back to the Transform
  Frames(50);
  // Only the second 50 frames reach the Transform: 1 s at 1.5 m/s. The motion the receiver took
  // earlier is not made up, or this would read 3 m.
  EXPECT_TRUE(Near(body->GetTransform().Position(), {0, 0, 1.5f}, 2e-3f));
}

// ---- Events and behaviours ------------------------------------------------------------------

struct Recorder : Component, AnimationEventReceiver {
  std::vector<std::string> calls;
  void OnAnimationEvent(Animator&, const AnimationEventInfo& e) override {
    // Names other than these two are ignored here, which leaves SpawnWeaponVisual to the named
    // handler. std::to_string prints a float with six decimals, hence the 0.250000 expected below.
    if (e.FunctionName() == "OpenDoor") calls.push_back("OpenDoor " + std::to_string(e.IntParameter()));
    if (e.FunctionName() == "SetLeftHandIKTo1") calls.push_back("SetLeftHandIKTo1 " + std::to_string(e.FloatParameter()));
  }
};

TEST_F(Character, EventsReachComponentsAndNamedHandlersOnce) {
  Recorder& rec = body->AddComponent<Recorder>();
  int spawned = 0;
  std::string spawnedIn;
  // The lambda holds references to locals of the test, so frames may run only while the test body
  // is still active.
  anim->AddEventHandler("SpawnWeaponVisual", [&](const AnimationEventInfo& e) {
    ++spawned;
    spawnedIn = e.state.name;
  });
  anim->Play("Sitting");
  anim->Play("Withdraw", 1);  // a layer at weight 0 still runs its events
  Frames(250);                // 5 s: both clips long over
  // Comparing the whole vector checks order, parameters and count at once: an event fired again
  // while a clip is held past its end would add an entry.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"SetLeftHandIKTo1 0.250000", "OpenDoor 1"}));
  EXPECT_EQ(spawned, 1);
  EXPECT_EQ(spawnedIn, "Withdraw");
}

TEST_F(Character, AnEventWithoutAnyReceiverIsReportedOnce) {
  LogCapture log;
  anim->SetFloat("YVelocity", 0.5f);
  // 3 s of a 1 s walk loop with steps at 0.25 and 0.75 raises the event six times, so a count of 1
  // shows that the repeats stay silent.
  Frames(150);  // six footsteps
  EXPECT_EQ(log.Count(LogKind::Error, "'FootStep' of clip 'Walk' has no receiver"), 1);
}

struct Counter : StateMachineBehaviour {
  int enters = 0, updates = 0, exits = 0;
  void OnStateEnter(Animator&, const AnimatorStateInfo&, int) override { ++enters; }
  void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { ++updates; }
  void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { ++exits; }
};

// Holds the last frame of its state, as the game's KeepOnEndAnimation does.
struct KeepOnEnd : StateMachineBehaviour {
  void OnStateEnter(Animator& a, const AnimatorStateInfo& s, int layer) override { a.Play(s.nameHash, layer, 1); }
  // Setting normalized time 1 again on each update undoes the advance of the step, so the state
  // never runs past its end as other states do.
  void OnStateUpdate(Animator& a, const AnimatorStateInfo& s, int layer) override { a.Play(s.nameHash, layer, 1); }
};

struct Thrower : StateMachineBehaviour {
  void OnStateEnter(Animator&, const AnimatorStateInfo&, int) override { throw std::runtime_error("boom"); }
};

TEST_F(Character, StateBehavioursFromContentAndCode) {
  auto& registry = rt.Static<StateBehaviourRegistry>();
  registry.Register<Counter>("Counter");
  registry.Register<KeepOnEnd>("KeepOnEndAnimation");
  // SetUp installed the controller before these types were registered. Setting the same graph
  // again would carry on with what is there, so it is cleared first to make the next call a fresh
  // install that creates the registered behaviours.
  anim->SetRuntimeAnimatorController(nullptr);
  anim->SetRuntimeAnimatorController(animtest::Human());
  Counter* hit = anim->GetStateBehaviour<Counter>(0, "Hit");
  ASSERT_TRUE(hit);

  anim->SetTrigger("Hit");
  Frames(10);
  EXPECT_EQ(hit->enters, 1);
  // A loose lower bound on purpose: the exact number of updates in ten frames depends on which
  // frame the trigger's transition starts.
  EXPECT_GT(hit->updates, 5);
  EXPECT_EQ(hit->exits, 0);
  Frames(40);  // 0.5 s clip, then a 0.1 s blend back
  EXPECT_EQ(hit->exits, 1);
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsTag("Movement"));

  anim->Play("Dead");
  Frames(5);
  // Five frames are 0.1 s of a 1.2 s clip, which would read about 0.08 if KeepOnEnd did not hold
  // the state at its end.
  EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);

  // The animator takes over the behaviour and returns a plain pointer to it, or null when the
  // layer has no such state. The pointer is of the base type, hence the cast where the counter is
  // read.
  auto* added = anim->AddStateBehaviour(0, "Sitting", std::make_unique<Counter>());
  ASSERT_TRUE(added);
  EXPECT_FALSE(anim->AddStateBehaviour(0, "NoSuchState", std::make_unique<Counter>()));
  anim->AddStateBehaviour(0, "Sitting", std::make_unique<Thrower>());
  LogCapture log;
  anim->Play("Sitting");
  Frames(2);
  EXPECT_EQ(static_cast<Counter*>(added)->enters, 1);
  EXPECT_EQ(log.Count(LogKind::Error, "boom"), 1);  // logged; the other behaviour still ran
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Sitting"));
}

TEST_F(Character, UnknownBehaviourTypesAndParametersAreReportedOnce) {
  LogCapture log;
  // The fixture's animator got its controller in SetUp, before this capture began. A second
  // runtime, with nothing registered in it, repeats the install while the log is being captured.
  Runtime other;
  GameObject& o = other.CreateObject("NPC");
  Animator& a = o.AddComponent<Animator>();
  a.SetRuntimeAnimatorController(animtest::Human());
  EXPECT_EQ(log.Count(LogKind::Error, "no behaviour type 'Counter'"), 1);
  // Each mistake is made three times so that the counts of 1 below prove the later ones are not
  // logged again.
  for (int i = 0; i < 3; ++i) {
    a.SetFloat("Nope", 1);
    a.SetBool("XVelocity", true);
    a.Play("Flying");
  }
  EXPECT_EQ(log.Count(LogKind::Error, "unknown parameter 'Nope'"), 1);
  EXPECT_EQ(log.Count(LogKind::Error, "parameter 'XVelocity', which is a Float"), 1);
  EXPECT_EQ(log.Count(LogKind::Error, "found no state 'Flying'"), 1);
  // A name and its hash address the same parameter: the value is written by one and read back by
  // the other.
  a.SetFloat(Animator::StringToHash("YVelocity"), 0.75f);
  EXPECT_FLOAT_EQ(a.GetFloat("YVelocity"), 0.75f);
}

// ---- Pose -----------------------------------------------------------------------------------

TEST_F(Character, ThePoseIsWrittenToTheBones) {
  anim->SetFloat("YVelocity", 0.5f);  // the walk swings LeftUpLeg from -20 to 20 degrees
  // Half of the 1 s walk loop, where the swing has reached its far end at +20 degrees.
  Frames(25);
  EXPECT_TRUE(Near(Bone("LeftUpLeg").LocalRotation(), Quat::Euler(20, 0, 0), 0.5f));
  EXPECT_TRUE(Near(Bone("spine01").LocalPosition(), {0, 0.1f, 0}));  // unanimated: rest

  anim->Play("Sitting");  // the hip sinks from 1.0 to 0.6 over 2 s
  // 1 s is half of the sit, so the hip is halfway from 1.0 to 0.6, at 0.8.
  Frames(50);
  EXPECT_NEAR(Bone("Hip").LocalPosition().y, 0.8f, 2e-3f);
  // Back to a state that does not move the hip: it returns to rest, never stays put.
  anim->Play("Locomotion");
  Frames(1);
  EXPECT_NEAR(Bone("Hip").LocalPosition().y, 1.0f, 1e-5f);
}

TEST_F(Character, LayerWeightAndMaskDecideWhatALayerMoves) {
  anim->SetFloat("YVelocity", 0.5f);
  const int phone = anim->GetLayerIndex("Phone");
  ASSERT_EQ(phone, 2);
  EXPECT_EQ(anim->GetLayerName(phone), "Phone");
  Frames(25);
  // Taken while the walk alone moves the leg. Evaluate(0) below adds no time, so a change in this
  // rotation could only come from the phone layer leaking through its mask.
  const Quat leg = Bone("LeftUpLeg").LocalRotation();
  struct Case {
    float weight, forearmZ;
  };
  // The forearm goes from rest to 90 degrees, so half the weight gives 45. The weights fall to 0
  // to show that each evaluation blends afresh and leaves nothing of the previous pose behind.
  for (const Case c : {Case{1, 90}, Case{0.5f, 45}, Case{0, 0}}) {
    SCOPED_TRACE(c.weight);
    anim->SetLayerWeight(phone, c.weight);
    anim->Evaluate(0);  // same time, new weights
    EXPECT_FLOAT_EQ(anim->GetLayerWeight(phone), c.weight);
    EXPECT_TRUE(Near(Bone("LeftForeArm").LocalRotation(), Quat::Euler(0, 0, c.forearmZ), 0.5f));
    // The phone clip also turns LeftUpLeg, outside the layer's mask: the walk keeps it.
    EXPECT_TRUE(Near(Bone("LeftUpLeg").LocalRotation(), leg, 0.01f));
  }
}

TEST_F(Character, CullingModesWithoutARenderer) {
  struct Case {
    AnimatorCullingMode mode;
    bool visible, advances, writesBones;
  };
  const Case cases[] = {
      {AnimatorCullingMode::AlwaysAnimate, false, true, true},
      {AnimatorCullingMode::CullUpdateTransforms, true, true, true},
      {AnimatorCullingMode::CullUpdateTransforms, false, true, false},
      {AnimatorCullingMode::CullCompletely, false, false, false},
  };
  for (const Case& c : cases) {
    // Packs both inputs into one number, the mode in the tens and visibility in the units, so a
    // failure names its case.
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.visible);
    anim->SetCullingMode(c.mode);
    // One visible frame from time 0 gives every case the same baseline pose, whatever the case
    // before left on the bones. The explicit 0 matters, since Play without a time keeps the time
    // of a state that is already current.
    anim->SetVisible(true);
    anim->Play("Sitting", 0, 0);
    Frames(1);
    const std::int64_t written = anim->LastPoseFrame();
    const float hip = Bone("Hip").LocalPosition().y;
    anim->SetVisible(c.visible);
    Frames(10);
    // Eleven frames are 0.22 s of the 2 s sit, or 0.11; an animator frozen after the first frame
    // stays at 0.01. The threshold of 0.05 lies between them.
    EXPECT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime > 0.05f, c.advances);
    EXPECT_EQ(anim->LastPoseFrame() > written, c.writesBones);
    EXPECT_EQ(Bone("Hip").LocalPosition().y < hip, c.writesBones);
  }
}

// Culled, the bones hold still until something asks for the pose; asked, they take the pose
// the animation has now (once per frame).
TEST_F(Character, PoseNowWritesTheCurrentPoseOfACulledAnimator) {
  anim->SetCullingMode(AnimatorCullingMode::CullUpdateTransforms);
  anim->SetVisible(false);
  anim->Play("Sitting", 0, 0);
  Frames(25);  // a quarter into the sit: the hip has sunk in the animation
  EXPECT_NEAR(Bone("Hip").LocalPosition().y, 1.0f, 1e-5f);
  anim->PoseNow();
  const float posed = Bone("Hip").LocalPosition().y;
  EXPECT_LT(posed, 0.97f);
  EXPECT_EQ(anim->LastPoseFrame(), rt.Time().FrameCount());
  // A height the animation does not produce, used as a marker: if the second PoseNow wrote the
  // bones again, the 2.0 would be gone.
  Bone("Hip").SetLocalPosition({0, 2, 0});
  anim->PoseNow();  // already posed this frame
  EXPECT_NEAR(Bone("Hip").LocalPosition().y, 2.0f, 1e-5f);
  // What an animator that is drawn writes at the same time.
  anim->SetVisible(true);
  // Unlike PoseNow, Evaluate writes the bones again within the same frame, replacing the marker.
  // It adds no time, so the result must equal the pose taken while culled.
  anim->Evaluate(0);
  EXPECT_NEAR(Bone("Hip").LocalPosition().y, posed, 1e-5f);
}

// ---- Playback and controllers ---------------------------------------------------------------

TEST_F(Character, SpeedDisableAndControllerSwaps) {
  anim->Play("Dead");  // 1.2 s
  anim->SetSpeed(2);
  Frames(15);
  // 15 frames at double speed are 0.6 s of the 1.2 s clip, so 0.5. The 15 disabled frames add
  // nothing, and 15 more at speed 1 add 0.3 s, giving 0.75.
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
  anim->SetEnabled(false);
  Frames(15);
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
  anim->SetEnabled(true);
  anim->SetSpeed(1);
  Frames(15);
  EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.75f, 1e-4f);

  // An override of the same controller carries on; another controller starts over.
  anim->SetRuntimeAnimatorController(animtest::Library().Controller("TestHumanDance"));
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Dead"));
  // The copy has the same states but is a graph of its own. What decides between carrying on and
  // starting over is the identity of the graph, not its content.
  anim->SetRuntimeAnimatorController(std::make_shared<AnimatorController>(animtest::Human()->Graph()));
  EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Locomotion"));
  anim->SetRuntimeAnimatorController(nullptr);
  Frames(2);
  EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(0).valid);
}

// ---- IK -------------------------------------------------------------------------------------

struct HandReacher : Component, AnimatorIKReceiver {
  Vec3 goal;
  float weight = 1;
  bool turnNeck = false;
  std::vector<int> layers;
  void OnAnimatorIK(Animator& a, int layer) override {
    // Records each call, so a pass run for another layer, or twice in a frame, would show up as an
    // extra entry.
    layers.push_back(layer);
    a.SetIKPosition(AvatarIKGoal::LeftHand, goal);
    a.SetIKPositionWeight(AvatarIKGoal::LeftHand, weight);
    if (turnNeck) a.SetBoneLocalRotation(HumanBone::Neck, Quat::Euler(0, 30, 0));
  }
};

TEST_F(Character, IKPassPutsTheHandOnItsGoalAndThenLetsCodeTurnTheNeck) {
  HandReacher& ik = body->AddComponent<HandReacher>();
  const Vec3 shoulder = Bone("LeftArm").Position();
  // The offset is about 0.41 m long, so the elbow has to bend for the hand to land exactly on the
  // goal.
  ik.goal = shoulder + Vec3{-0.2f, -0.25f, 0.25f};  // within the arm's 0.53 m
  Frames(1);
  EXPECT_EQ(ik.layers, std::vector<int>{0});  // only the layer with the IK pass
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), ik.goal));

  ik.goal = shoulder + Vec3{-3, 1, 2};  // out of reach: the arm points straight at it
  Frames(1);
  const Vec3 dir = (ik.goal - shoulder).Normalized();
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), shoulder + dir * 0.53f));

  ik.turnNeck = true;
  Frames(1);
  EXPECT_TRUE(Near(Bone("Neck").LocalRotation(), Quat::Euler(0, 30, 0)));

  // Goals last one pass: without the hook the arm is back at its animated pose.
  ik.SetEnabled(false);
  Frames(1);
  // The body still stands unrotated at the origin, so model space and world space agree and the
  // skeleton's rest position can be compared directly with the bone's world position.
  EXPECT_TRUE(Near(Bone("LeftHand").Position(), skeleton->Desc().ModelPosition(skeleton->Desc().Find("LeftHand"))));
  EXPECT_TRUE(Near(Bone("Neck").LocalRotation(), Quat::Identity()));
}

struct Looker : Component, AnimatorIKReceiver {
  Vec3 target;
  void OnAnimatorIK(Animator& a, int) override {
    a.SetLookAtPosition(target);
    a.SetLookAtWeight(1);
  }
};

TEST_F(Character, LookAtTurnsTheHeadTowardsThePoint) {
  Looker& look = body->AddComponent<Looker>();
  look.target = Bone("HeadT").Position() + Vec3{2, 0.5f, 2};
  Frames(1);
  // Measured again after the frame, from where the head is now, because the target was placed
  // relative to its position before the first pose.
  const Vec3 want = (look.target - Bone("HeadT").Position()).Normalized();
  EXPECT_LT(Vec3::Angle(Bone("HeadT").Forward(), want), 1.0f);
}

}  // namespace
}  // namespace eng
