// The playback core without scene objects: states, transitions, triggers, exit times,
// overrides, events and root motion.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimTestUtil.h"
#include "engine/anim/AnimatorPlayer.h"

namespace eng {
namespace {

using animtest::Human;

void StepFor(AnimatorPlayer& p, float seconds, float dt) {
  const int n = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < n; ++i) p.Step(dt);
}

int State(const AnimatorPlayer& p, const char* name, int layer = 0) { return p.FindState(layer, AnimatorStringToHash(name)); }
int Param(const AnimatorPlayer& p, const char* name) { return p.FindParameter(name); }

struct PlayerFixture : ::testing::Test {
  AnimatorPlayer p;
  void SetUp() override { p.SetController(Human()); }
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& n : p.Notifications())
      if (n.kind == AnimatorNotification::Kind::Event) out.push_back(n.event->functionName + ":" + n.event->stringParameter);
    p.Notifications().clear();
    return out;
  }
};

TEST_F(PlayerFixture, StatesAdvanceWithTagsAndUnwrappedNormalizedTime) {
  AnimatorStateInfo s = p.CurrentStateInfo(0);
  ASSERT_TRUE(s.valid);
  EXPECT_TRUE(s.IsName("Locomotion"));
  EXPECT_TRUE(s.IsName("Base.Locomotion"));
  EXPECT_TRUE(s.IsTag("Movement"));
  EXPECT_FALSE(s.IsTag("Sitting"));
  EXPECT_FLOAT_EQ(s.length, 2.0f);  // standing still: the idle clip alone
  StepFor(p, 4.6f, 0.1f);
  // A looping state that has played 2.3 times reads 2.3, not 0.3.
  EXPECT_NEAR(p.CurrentStateInfo(0).normalizedTime, 2.3f, 1e-4f);

  // A speed parameter shortens the state and speeds its time.
  p.SetFloat(Param(p, "MoveSpeed"), 2);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 1.0f);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).speedMultiplier, 2.0f);
  StepFor(p, 0.5f, 0.1f);
  EXPECT_NEAR(p.CurrentStateInfo(0).normalizedTime, 2.8f, 1e-4f);
}

TEST_F(PlayerFixture, PlayIsVisibleAtOnceAndNonLoopingStatesRunPastOne) {
  p.Play(0, State(p, "Sitting"), 1.0f);
  AnimatorStateInfo s = p.CurrentStateInfo(0);
  EXPECT_TRUE(s.IsName("Sitting"));
  EXPECT_TRUE(s.IsTag("Sitting"));
  EXPECT_FLOAT_EQ(s.normalizedTime, 1.0f);
  EXPECT_FLOAT_EQ(s.length, 2.0f);
  EXPECT_FALSE(s.loop);

  p.Play(0, State(p, "GettingUpFront"));  // kept-time default: a new state starts at 0
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("GettingUpFront"));
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).normalizedTime, 0.0f);
  StepFor(p, 0.75f, 0.05f);
  p.Play(0, State(p, "GettingUpFront"));  // the same state keeps its time
  EXPECT_NEAR(p.CurrentStateInfo(0).normalizedTime, 0.5f, 1e-4f);

  p.Play(0, State(p, "Dead"));
  StepFor(p, 3.6f, 0.1f);
  EXPECT_NEAR(p.CurrentStateInfo(0).normalizedTime, 3.0f, 1e-4f);  // 3.6 s of a 1.2 s clip
}

TEST_F(PlayerFixture, TransitionOnParameterBlendsForItsDurationThenCompletes) {
  const float dt = 1.0f / 16;  // exact in binary, so the 0.25 s blend ends on a step
  p.Step(dt);
  EXPECT_FALSE(p.IsInTransition(0));
  p.SetBool(Param(p, "Sit"), true);
  p.Step(dt);
  ASSERT_TRUE(p.IsInTransition(0));
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Locomotion"));
  EXPECT_TRUE(p.NextStateInfo(0).IsName("Sitting"));
  EXPECT_FLOAT_EQ(p.TransitionInfo(0).duration, 0.25f);
  StepFor(p, 3 * dt, dt);
  EXPECT_TRUE(p.IsInTransition(0));
  EXPECT_FLOAT_EQ(p.TransitionInfo(0).normalizedTime, 0.75f);
  p.Step(dt);
  EXPECT_FALSE(p.IsInTransition(0));
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Sitting"));
  // The destination ran during the blend.
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).normalizedTime, 0.25f / 2.0f);
  EXPECT_FALSE(p.NextStateInfo(0).valid);

  // A zero-length transition switches within the step.
  p.SetTrigger(Param(p, "StandUp"));
  p.Step(0.05f);
  EXPECT_FALSE(p.IsInTransition(0));
  EXPECT_TRUE(p.CurrentStateInfo(0).IsTag("Unsitting"));
}

TEST_F(PlayerFixture, TriggerIsConsumedByTheTransitionThatUsesIt) {
  const int hit = Param(p, "Hit");
  p.SetTrigger(hit);
  EXPECT_TRUE(p.GetBool(hit));
  p.Step(0.02f);
  EXPECT_FALSE(p.GetBool(hit));
  EXPECT_TRUE(p.IsInTransition(0) || p.CurrentStateInfo(0).IsName("Hit"));
  StepFor(p, 0.1f, 0.02f);
  ASSERT_TRUE(p.CurrentStateInfo(0).IsName("Hit"));

  // While in Hit the trigger has nowhere to go (no transition to self): it stays set...
  p.SetTrigger(hit);
  StepFor(p, 0.2f, 0.02f);
  EXPECT_TRUE(p.GetBool(hit));
  // ...until Hit ends and Locomotion is back, where it fires again.
  StepFor(p, 0.6f, 0.02f);
  EXPECT_FALSE(p.GetBool(hit));
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Hit") || (p.IsInTransition(0) && p.NextStateInfo(0).IsName("Hit")));

  p.SetTrigger(hit);
  p.ResetTrigger(hit);
  EXPECT_FALSE(p.GetBool(hit));
}

TEST_F(PlayerFixture, ExitTimeHoldsTheTransitionUntilThatPoint) {
  p.Play(0, State(p, "GettingUpFront"));  // 1.5 s, leaves at 0.9
  StepFor(p, 1.3f, 0.1f);
  EXPECT_FALSE(p.IsInTransition(0));
  EXPECT_NEAR(p.CurrentStateInfo(0).normalizedTime, 1.3f / 1.5f, 1e-4f);
  p.Step(0.1f);
  ASSERT_TRUE(p.IsInTransition(0));
  EXPECT_TRUE(p.NextStateInfo(0).IsTag("Movement"));
}

// Exit times below 1 come round once per loop; from 1 on they hold from then on.
TEST(AnimatorPlayerExitTime, LoopingStateLeavesAtTheNextPassOfItsExitTime) {
  auto c = std::make_shared<AnimatorController>();
  c->name = "Loops";
  c->parameters.push_back({"Go", 0, AnimatorParameterType::Bool});
  c->AddClip(AnimationClip::Make("Loop", 1.0f, true));
  c->AddClip(AnimationClip::Make("Other", 1.0f, true));
  AnimatorLayer layer;
  layer.name = "Base";
  AnimatorState a;
  a.name = "A";
  a.motion.clip = 0;
  AnimatorTransition t;
  t.destination = 1;
  t.hasExitTime = true;
  t.exitTime = 0.5f;
  t.conditions.push_back({AnimatorConditionMode::If, 0, 0});
  a.transitions.push_back(t);
  AnimatorState b;
  b.name = "B";
  b.motion.clip = 1;
  layer.states = {a, b};
  c->layers.push_back(layer);
  c->Finalize();

  AnimatorPlayer p;
  p.SetController(c);
  StepFor(p, 0.7f, 0.1f);  // past 0.5 with the condition off
  p.SetBool(0, true);
  StepFor(p, 0.7f, 0.1f);  // 1.4: the next pass (1.5) has not come
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("A"));
  p.Step(0.1f);
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("B"));
}

TEST_F(PlayerFixture, OverrideControllerSwapsClipsAndLengthsKeepingTheState) {
  p.Play(0, State(p, "Sitting"), 0.5f);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 2.0f);
  p.SetController(animtest::Library().Controller("TestHumanDance"));
  AnimatorStateInfo s = p.CurrentStateInfo(0);
  EXPECT_TRUE(s.IsName("Sitting"));  // same graph: the state carries on
  EXPECT_FLOAT_EQ(s.normalizedTime, 0.5f);
  EXPECT_FLOAT_EQ(s.length, 4.0f);
  p.Play(1, State(p, "Emote", 1));
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(1).length, 3.0f);  // "Rendido" replaced by "Dance"

  // Changing an installed override takes effect at once.
  auto o = std::make_shared<AnimatorOverrideController>(Human());
  p.SetController(o);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 2.0f);
  ASSERT_TRUE(o->SetOverride("Sit", AnimationClip::Make("SitSix", 6.0f, false)));
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 6.0f);
  EXPECT_FALSE(o->SetOverride("NoSuchClip", AnimationClip::Make("X", 1, false)));
  o->SetOverride("Sit", nullptr);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 2.0f);

  // An override of an override replaces by the original name.
  auto o2 = std::make_shared<AnimatorOverrideController>(animtest::Library().Controller("TestHumanDance"));
  o2->SetOverride("Rendido", AnimationClip::Make("Samba", 5.0f, true));
  p.SetController(o2);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(1).length, 5.0f);
  EXPECT_FLOAT_EQ(p.CurrentStateInfo(0).length, 4.0f);  // SitLong from the inner override
}

TEST_F(PlayerFixture, AnotherGraphStartsFromItsDefaults) {
  p.Play(0, State(p, "Dead"));
  p.SetFloat(Param(p, "MoveSpeed"), 3);
  auto other = std::make_shared<AnimatorController>(Human()->Graph());
  p.SetController(other);
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Locomotion"));
  EXPECT_FLOAT_EQ(p.GetFloat(Param(p, "MoveSpeed")), 1.0f);
}

// Each footstep fires once per loop at its time, however the time is cut into steps.
TEST_F(PlayerFixture, EventsFireOncePerLoopWhateverTheStepSize) {
  for (float dt : {0.016f, 0.1f, 0.25f, 0.5f, 1.0f, 3.0f}) {
    SCOPED_TRACE(dt);
    p.SetController(nullptr);
    p.SetController(Human());
    p.SetFloat(Param(p, "YVelocity"), 0.5f);  // the walk alone: steps at 0.25 and 0.75
    std::vector<std::string> all;
    StepFor(p, 3.0f, dt);
    for (auto& e : Events()) all.push_back(e);
    ASSERT_EQ(all.size(), 6u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i % 2 == 0 ? "FootStep:left" : "FootStep:right");
  }
}

TEST_F(PlayerFixture, EventFiresInTheStepThatReachesItsTime) {
  p.SetFloat(Param(p, "YVelocity"), 0.5f);
  StepFor(p, 0.2f, 0.1f);
  EXPECT_TRUE(Events().empty());
  p.Step(0.1f);  // 0.3 passes 0.25
  EXPECT_EQ(Events(), std::vector<std::string>{"FootStep:left"});

  // A clip that does not loop fires its event once, however long it is held past its end.
  p.Play(0, State(p, "Sitting"));
  StepFor(p, 10.0f, 0.5f);
  int doors = 0;
  for (const auto& n : p.Notifications())
    if (n.kind == AnimatorNotification::Kind::Event && n.event->functionName == "OpenDoor") {
      ++doors;
      EXPECT_EQ(n.event->intParameter, 1);
    }
  EXPECT_EQ(doors, 1);
}

TEST(AnimationClipTime, ClipsThatDoNotLoopMoveAndSampleOnlyWithinTheirLength) {
  auto clip = AnimationClip::Make("Lunge", 2.0f, false, {0, 0, 3});
  EXPECT_FLOAT_EQ(clip->ActiveSeconds(0.5f, 3.0f, false), 1.0f);
  EXPECT_FLOAT_EQ(clip->ActiveSeconds(0.5f, 3.0f, true), 5.0f);
  EXPECT_FLOAT_EQ(clip->ActiveSeconds(1.5f, 2.0f, false), 0.0f);
  EXPECT_FLOAT_EQ(clip->SampleTime(2.5f, false), 2.0f);
  EXPECT_FLOAT_EQ(clip->SampleTime(2.25f, true), 0.5f);
}

TEST(AnimatorPlayerEvents, EventAtTheStartFiresOnEntryAndAtEachLoop) {
  auto clip = AnimationClip::Make("Pulse", 1.0f, true);
  clip->AddEvent(0.0f, "Pulse");
  auto c = std::make_shared<AnimatorController>();
  c->name = "Pulse";
  c->AddClip(clip);
  AnimatorLayer layer;
  layer.name = "Base";
  AnimatorState s;
  s.name = "S";
  s.motion.clip = 0;
  layer.states = {s};
  c->layers.push_back(layer);
  c->Finalize();
  AnimatorPlayer p;
  p.SetController(c);
  StepFor(p, 2.5f, 0.1f);
  int pulses = 0;
  for (const auto& n : p.Notifications()) pulses += n.kind == AnimatorNotification::Kind::Event;
  EXPECT_EQ(pulses, 3);  // at 0, 1 and 2
}

// Root motion follows the clips' velocities, warped by the blend and the state speed.
TEST_F(PlayerFixture, RootMotionMatchesTheClipSpeeds) {
  struct Case {
    float x, y, speed;
    Vec3 velocity;
  };
  const Case cases[] = {
      {0, 0, 1, {0, 0, 0}},     {0, 0.5f, 1, {0, 0, 1.5f}}, {0, 1, 1, {0, 0, 4}},
      {0, 0.5f, 2, {0, 0, 3}},  {0.5f, 0, 1, {1.2f, 0, 0}}, {0, -0.5f, 1, {0, 0, -1.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " x" << c.speed);
    p.SetController(nullptr);
    p.SetController(Human());
    p.SetFloat(Param(p, "XVelocity"), c.x);
    p.SetFloat(Param(p, "YVelocity"), c.y);
    p.SetFloat(Param(p, "MoveSpeed"), c.speed);
    Vec3 total;
    for (int i = 0; i < 100; ++i) {
      p.Step(0.02f);
      total += p.RootDeltaPosition();
    }
    EXPECT_TRUE(animtest::Near(total, c.velocity * 2.0f));
  }
  // Angular root motion.
  p.SetController(nullptr);
  p.SetController(Human());
  p.Play(0, State(p, "Turning"));
  p.Step(0.5f);
  EXPECT_NEAR(p.RootDeltaEuler().y, -45.0f, 1e-3f);
}

// A full-body layer over the base replaces its root motion by its weight.
TEST_F(PlayerFixture, LayerWeightBlendsRootMotion) {
  p.SetFloat(Param(p, "YVelocity"), 1);  // run, 4 m/s
  p.Play(1, State(p, "Emote", 1));       // standing emote on an unmasked layer
  for (float w : {0.0f, 0.5f, 1.0f}) {
    p.SetLayerWeight(1, w);
    p.Step(0.1f);
    EXPECT_NEAR(p.RootDeltaPosition().z, 0.4f * (1 - w), 1e-4f) << w;
  }
  p.SetLayerWeight(1, 7);
  EXPECT_FLOAT_EQ(p.GetLayerWeight(1), 1.0f);
  p.SetLayerWeight(1, -1);
  EXPECT_FLOAT_EQ(p.GetLayerWeight(1), 0.0f);
  // A masked layer without root in its mask leaves root motion alone.
  p.SetLayerWeight(2, 1);
  p.Step(0.1f);
  EXPECT_NEAR(p.RootDeltaPosition().z, 0.4f, 1e-4f);
  EXPECT_EQ(p.FindLayer("Phone"), 2);
  EXPECT_EQ(p.FindLayer("Nope"), -1);
}

TEST_F(PlayerFixture, CrossFadeRunsAFixedOrNormalisedBlend) {
  p.CrossFade(0, State(p, "Dead"), 0.5f, true);
  EXPECT_TRUE(p.IsInTransition(0));
  EXPECT_FLOAT_EQ(p.TransitionInfo(0).duration, 0.5f);
  StepFor(p, 0.6f, 0.1f);
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Dead"));
  p.CrossFade(0, State(p, "Sitting"), 0.5f, false, 0.25f);  // half of Dead's 1.2 s
  EXPECT_FLOAT_EQ(p.TransitionInfo(0).duration, 0.6f);
  EXPECT_FLOAT_EQ(p.NextStateInfo(0).normalizedTime, 0.25f);
  // A new cross-fade during one completes the first at once.
  p.CrossFade(0, State(p, "Hit"), 0, true);
  EXPECT_FALSE(p.IsInTransition(0));
  EXPECT_TRUE(p.CurrentStateInfo(0).IsName("Hit"));
}

TEST_F(PlayerFixture, ParametersRefuseTheWrongType) {
  EXPECT_FALSE(p.SetFloat(Param(p, "Sit"), 1));
  EXPECT_FALSE(p.SetBool(Param(p, "XVelocity"), true));
  EXPECT_FALSE(p.SetTrigger(Param(p, "Sit")));
  EXPECT_FALSE(p.SetFloat(-1, 1));
  EXPECT_TRUE(p.SetInteger(Param(p, "Weapon"), 99));
  p.Step(0.01f);  // Equals 99 on Any State
  EXPECT_TRUE(p.IsInTransition(0) || p.CurrentStateInfo(0).IsName("Dead"));
  EXPECT_EQ(p.FindParameterByHash(AnimatorStringToHash("YVelocity")), Param(p, "YVelocity"));
}

}  // namespace
}  // namespace eng
