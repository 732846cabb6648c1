// Object lifecycle, step order, deferred destruction, weak handles and scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

using namespace eng;

namespace {

// Records every hook it receives into a shared journal.
struct Journal {
  // Entries stay in call order, so a test can compare the whole vector to check ordering, or clear
  // it to look at one step alone.
  std::vector<std::string> lines;
  void Add(const std::string& s) { lines.push_back(s); }
  // Matches the whole string, so counting "a.Update" does not pick up "a.LateUpdate". Each
  // comparison adds 0 or 1.
  int Count(const std::string& s) const {
    int n = 0;
    for (auto& l : lines) n += l == s;
    return n;
  }
};

// The tag prefixes each line so that several recorders can share one journal. The journal is
// borrowed: tests declare it before the Runtime, so it is destroyed after the Runtime and the
// pointer stays valid for hooks that run during teardown.
class Recorder : public Component {
 public:
  Recorder(Journal* j, std::string tag) : j_(j), tag_(std::move(tag)) {}
  void Awake() override { j_->Add(tag_ + ".Awake"); }
  void OnEnable() override { j_->Add(tag_ + ".OnEnable"); }
  void Start() override { j_->Add(tag_ + ".Start"); }
  void FixedUpdate() override { j_->Add(tag_ + ".FixedUpdate"); }
  void Update() override { j_->Add(tag_ + ".Update"); }
  void LateUpdate() override { j_->Add(tag_ + ".LateUpdate"); }
  void OnDisable() override { j_->Add(tag_ + ".OnDisable"); }
  void OnDestroy() override { j_->Add(tag_ + ".OnDestroy"); }

 private:
  Journal* j_;
  std::string tag_;
};

class Peer : public Component {
 public:
  // Stays at -1 until Awake has run, which tells "not woken" apart from any real component count.
  int seen = -1;
  void Awake() override {
    // During a template build, siblings added later already exist at Awake.
    seen = static_cast<int>(GetGameObject().Components().size());
  }
};

// Fails in each Update, to show what one broken component does to itself and to the others.
class Thrower : public Component {
 public:
  int updates = 0;
  void Update() override {
    // Counted before the throw; after it the line would not be reached and the test could not tell
    // how often Update was called.
    ++updates;
    throw std::runtime_error("boom");
  }
};

// Writes into the same journal as the components, so subsystem calls and component hooks end up
// interleaved in one ordered list.
struct JournalSubsystem : Subsystem {
  Journal* j;
  explicit JournalSubsystem(Journal* jj) : j(jj) {}
  void BeginFrame() override { j->Add("sys.BeginFrame"); }
  void PhysicsStep(float) override { j->Add("sys.PhysicsStep"); }
  void EndFrame() override { j->Add("sys.EndFrame"); }
};

// Starts three routines that differ just in what they wait for. Each suspends at once and writes
// its name when resumed, so the journal shows where in a step each kind of wait ends.
class RoutineOrder : public Component {
 public:
  // Set by the test after AddComponent returns. That is early enough because it is first read when
  // a routine resumes, and the routines begin in Start, during the first step.
  Journal* j = nullptr;
  void Start() override {
    StartRoutine(Waiter(NextPhysicsStep(), "r.PhysicsStep"));
    StartRoutine(Waiter(NextFrame(), "r.NextFrame"));
    StartRoutine(Waiter(EndOfFrame(), "r.EndOfFrame"));
  }
  // Both parameters are taken by value so that the coroutine frame owns its copies. The temporary
  // string built from the literal in Start is gone by the time the routine resumes.
  Routine Waiter(WaitAwaiter w, std::string name) {
    co_await w;
    j->Add(name);
  }
};

}  // namespace

// Compares the complete journal of two consecutive steps, so an extra, missing or misplaced call
// fails as well as a wrong order.
TEST(Lifecycle, HooksRunInDocumentedOrderWithinOneStep) {
  Journal j;
  Runtime rt;
  rt.AddSubsystem<JournalSubsystem>(&j);
  GameObject& go = rt.CreateObject("a");
  go.AddComponent<Recorder>(&j, "a");
  go.AddComponent<RoutineOrder>().j = &j;
  // Awake and OnEnable have already run inside AddComponent, before any step; Start has not.
  EXPECT_EQ(j.lines, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  j.lines.clear();
  rt.Step(0.02f);  // exactly one physics step
  // The routines were started in Start (before the physics step of this frame), so the
  // physics-step and end-of-frame waits resume in this frame and the next-frame one next frame.
  std::vector<std::string> want = {"sys.BeginFrame", "a.Start",     "a.FixedUpdate",   "sys.PhysicsStep",
                                   "r.PhysicsStep",  "a.Update",    "a.LateUpdate",    "sys.EndFrame",
                                   "r.EndOfFrame"};
  EXPECT_EQ(j.lines, want);
  j.lines.clear();
  rt.Step(0.02f);
  // Start is absent the second time, and the next-frame wait resumes between Update and
  // LateUpdate.
  want = {"sys.BeginFrame", "a.FixedUpdate", "sys.PhysicsStep", "a.Update", "r.NextFrame", "a.LateUpdate",
          "sys.EndFrame"};
  EXPECT_EQ(j.lines, want);
}

// Time left over from one frame is carried into the next. After the two long frames nothing
// remains, so the first 0.01 s frame gives no step and the second completes 0.02 s and gives one.
TEST(Lifecycle, PhysicsStepsCatchUpOnLongFramesWithACap) {
  Journal j;
  Runtime rt;
  rt.CreateObject("a").AddComponent<Recorder>(&j, "a");
  struct Case {
    float frame;
    int steps;
  };
  // 0.02 s steps: a 0.05 s frame gives 2 (0.01 carried), the next 0.05 gives 3.
  for (Case c : {Case{0.05f, 2}, Case{0.05f, 3}, Case{0.01f, 0}, Case{0.01f, 1}}) {
    // Cleared for each frame, so the count below belongs to this frame and not to the running
    // total.
    j.lines.clear();
    rt.Step(c.frame);
    EXPECT_EQ(j.Count("a.FixedUpdate"), c.steps) << c.frame;
  }
  // A 10 s hitch is cut to the maximum delta time (1/3 s): at most 16 steps.
  j.lines.clear();
  rt.Step(10.0f);
  // 0.3333 s divided by 0.02 s is 16.67, and just the whole steps run.
  EXPECT_EQ(j.Count("a.FixedUpdate"), 16);
  EXPECT_NEAR(rt.Time().DeltaTime(), 1.0f / 3.0f, 1e-6);
  // Real time takes the uncut 10 s on top of the 0.05 + 0.05 + 0.01 + 0.01 s of the earlier
  // frames; the cut applies to the delta time.
  EXPECT_NEAR(rt.Time().RealTime(), 0.12 + 10.0, 1e-5);
}

// With a scale of 0, ten frames of 0.1 s still add up to 1 s of real time and ten counted frames,
// but game time stands still and no physics step becomes due.
TEST(Lifecycle, TimeScaleZeroStopsGameTimeNotRealTime) {
  Runtime rt;
  rt.Time().SetTimeScale(0);
  rt.StepFrames(10, 0.1f);
  EXPECT_EQ(rt.Time().GameTime(), 0.0);
  EXPECT_NEAR(rt.Time().RealTime(), 1.0, 1e-6);
  EXPECT_EQ(rt.Time().PhysicsStepCount(), 0);
  EXPECT_EQ(rt.Time().FrameCount(), 10);
}

// Runs three steps with the object inactive in the middle one. The first OnEnable comes from
// AddComponent and the second from reactivation, while Awake and Start are not repeated.
TEST(Lifecycle, StartRunsOnceAndReEnableGetsOnEnableOnly) {
  Journal j;
  Runtime rt;
  GameObject& go = rt.CreateObject("a");
  go.AddComponent<Recorder>(&j, "a");
  rt.Step(0.016f);
  go.SetActive(false);
  rt.Step(0.016f);
  go.SetActive(true);
  rt.Step(0.016f);
  EXPECT_EQ(j.Count("a.Awake"), 1);
  EXPECT_EQ(j.Count("a.Start"), 1);
  EXPECT_EQ(j.Count("a.OnEnable"), 2);
  EXPECT_EQ(j.Count("a.OnDisable"), 1);
  EXPECT_EQ(j.Count("a.Update"), 2);  // not while inactive
}

// The child itself is not switched off; it counts as inactive because its parent is. Its hooks are
// therefore held back at AddComponent and run inside the parent's SetActive(true), without waiting
// for a step.
TEST(Lifecycle, InactiveParentDefersAwakeOfChildren) {
  Journal j;
  Runtime rt;
  GameObject& parent = rt.CreateObject("p");
  parent.SetActive(false);
  GameObject& child = rt.CreateObject("c", &parent.GetTransform());
  child.AddComponent<Recorder>(&j, "c");
  EXPECT_TRUE(j.lines.empty());
  EXPECT_FALSE(child.ActiveInHierarchy());
  parent.SetActive(true);
  EXPECT_EQ(j.lines, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST(Lifecycle, DisabledComponentIsNotUpdatedAndStartWaitsForEnable) {
  Journal j;
  Runtime rt;
  GameObject& go = rt.CreateObject("a");
  auto& r = go.AddComponent<Recorder>(&j, "a");
  // The component was added to an active object, so Awake and OnEnable have already run. Disabling
  // it before the first step leaves Start pending.
  r.SetEnabled(false);
  rt.Step(0.016f);
  EXPECT_EQ(j.Count("a.Start"), 0);
  EXPECT_EQ(j.Count("a.Update"), 0);
  r.SetEnabled(true);
  rt.Step(0.016f);
  EXPECT_EQ(j.Count("a.Start"), 1);
  EXPECT_EQ(j.Count("a.Update"), 1);
}

// Peer is added first, yet its Awake sees all three components, which is possible only if waking
// is held back until the build function has returned. The root's components then wake before the
// child's.
TEST(Lifecycle, TemplateWakesAfterWholeTreeIsBuilt) {
  Journal j;
  Runtime rt;
  // The build function captures the journal and the runtime by reference, so both must be alive
  // whenever the template is instantiated.
  rt.Templates().Register("pair2", [&j, &rt](GameObject& root) {
    root.AddComponent<Peer>();
    root.AddComponent<Recorder>(&j, "x");
    rt.CreateObject("child", &root.GetTransform()).AddComponent<Recorder>(&j, "child");
  });
  GameObject* go = rt.Instantiate("pair2", {1, 2, 3}, Quat::Euler(0, 90, 0));
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->GetComponent<Peer>()->seen, 3);  // transform, Peer, Recorder
  EXPECT_EQ(j.lines, (std::vector<std::string>{"x.Awake", "x.OnEnable", "child.Awake", "child.OnEnable"}));
  EXPECT_EQ(go->GetTransform().Position(), Vec3(1, 2, 3));
  // Capture starts just before the failing call, so the count covers the unknown template name and
  // nothing earlier.
  LogCapture log;
  EXPECT_EQ(rt.Instantiate("missing"), nullptr);
  EXPECT_EQ(log.Count(LogKind::Error, "missing"), 1);
}

// The throwing object is created first, so the recorder's three updates show that an exception
// does not end the step for objects after it. The thrower is not switched off either: it is
// called, and logged, in all three frames.
TEST(Lifecycle, ExceptionInUpdateIsLoggedAndTheGameGoesOn) {
  Journal j;
  Runtime rt;
  auto& t = rt.CreateObject("t").AddComponent<Thrower>();
  rt.CreateObject("ok").AddComponent<Recorder>(&j, "ok");
  LogCapture log;
  rt.StepFrames(3, 0.016f);
  EXPECT_EQ(t.updates, 3);
  EXPECT_EQ(j.Count("ok.Update"), 3);
  EXPECT_EQ(log.Count(LogKind::Exception, "boom"), 3);
}

// Destroying the parent must take the child and its components along, so handles to all three are
// checked after the step.
TEST(Destruction, DeferredToEndOfStepAndHandlesReadNone) {
  Journal j;
  Runtime rt;
  GameObject& parent = rt.CreateObject("p");
  parent.AddComponent<Recorder>(&j, "p");
  GameObject& child = rt.CreateObject("c", &parent.GetTransform());
  child.AddComponent<Recorder>(&j, "c");
  Ref<GameObject> pRef(parent), cRef(child);
  Ref<Recorder> recRef(child.GetComponent<Recorder>());

  // Destroys its target from inside Update and looks at the handle straight afterwards, while the
  // step is still running.
  struct Killer : Component {
    Ref<GameObject> target;
    bool sawAliveAfterDestroy = false;
    void Update() override {
      // A handle to a freed object tests false, so an Update after the flush would do nothing.
      if (!target) return;
      eng::Destroy(target.Get());
      sawAliveAfterDestroy = static_cast<bool>(target) && target->IsDestroying();
    }
  };
  auto& k = rt.CreateObject("k").AddComponent<Killer>();
  k.target = pRef;
  j.lines.clear();
  rt.Step(0.016f);
  EXPECT_TRUE(k.sawAliveAfterDestroy);  // still there during the step, marked as going
  EXPECT_FALSE(pRef);
  EXPECT_FALSE(cRef);
  EXPECT_FALSE(recRef);
  EXPECT_EQ(j.Count("p.OnDisable"), 1);
  EXPECT_EQ(j.Count("c.OnDestroy"), 1);
  EXPECT_EQ(j.Count("p.OnDestroy"), 1);
  // Three objects were created; the parent and child are freed and the killer remains.
  EXPECT_EQ(rt.ObjectCount(), 1u);
}

// A child whose OnDestroy destroys its parent (a player's character taking the player's car
// with it): the parent goes in the next batch, with the freed child no longer in its list.
TEST(Destruction, AChildDestroyingItsParentInOnDestroyLeavesNothingDangling) {
  Journal j;
  Runtime rt;
  // Queues the parent while this component's own object is being destroyed, which adds to the
  // destroy queue during its flush.
  struct TakesParentAlong : Component {
    void OnDestroy() override {
      // The parent link can still be followed during OnDestroy. It is null for a root object,
      // hence the check.
      if (Transform* p = GetTransform().Parent()) eng::Destroy(&p->GetGameObject());
    }
  };
  GameObject& parent = rt.CreateObject("car");
  parent.AddComponent<Recorder>(&j, "car");
  GameObject& other = rt.CreateObject("wheel", &parent.GetTransform());
  other.AddComponent<Recorder>(&j, "wheel");
  GameObject& child = rt.CreateObject("driver", &parent.GetTransform());
  child.AddComponent<TakesParentAlong>();
  Ref<GameObject> pRef(parent), oRef(other), cRef(child);
  rt.Step(0.016f);
  // Requested between steps, so the driver is freed by the next Step call.
  eng::Destroy(&child);
  rt.Step(0.016f);
  EXPECT_FALSE(cRef);
  // The car was queued while the driver's batch was being flushed, so one more step is given
  // before the car and the wheel are checked.
  rt.Step(0.016f);
  EXPECT_FALSE(pRef);
  EXPECT_FALSE(oRef);
  EXPECT_EQ(j.Count("car.OnDestroy"), 1);
  // The wheel is freed through its parent and must get the hook exactly once.
  EXPECT_EQ(j.Count("wheel.OnDestroy"), 1);
  EXPECT_EQ(rt.ObjectCount(), 0u);
}

TEST(Destruction, DestroyedObjectGetsNoMoreCallbacksInItsStep) {
  Journal j;
  Runtime rt;
  struct SelfDestruct : Component {
    void FixedUpdate() override { eng::Destroy(&GetGameObject()); }
  };
  GameObject& go = rt.CreateObject("a");
  go.AddComponent<Recorder>(&j, "a");
  go.AddComponent<SelfDestruct>();
  // 0.016 s is shorter than a 0.02 s physics step, so Start runs but FixedUpdate does not, and the
  // object is not destroyed yet. The remainder carries over: 0.016 + 0.06 = 0.076 s, clearly
  // enough for three steps.
  rt.Step(0.016f);  // start
  j.lines.clear();
  rt.Step(0.06f);  // three physics steps; destroyed in the first
  // Recorder was added before SelfDestruct and gets its call in the first physics step before the
  // object is marked; the other two steps skip it.
  EXPECT_EQ(j.Count("a.FixedUpdate"), 1);
  EXPECT_EQ(j.Count("a.Update"), 0);
  EXPECT_EQ(j.Count("a.OnDestroy"), 1);
}

TEST(Destruction, ComponentAloneAndTimedDestroy) {
  Journal j;
  Runtime rt;
  GameObject& go = rt.CreateObject("a");
  auto& r = go.AddComponent<Recorder>(&j, "a");
  Ref<Recorder> ref(r);
  rt.Destroy(&r);
  EXPECT_TRUE(ref);  // until flushed
  rt.Step(0.016f);
  EXPECT_FALSE(ref);
  // The component is gone, but its object lives on and is used for the timed case below.
  EXPECT_EQ(go.GetComponent<Recorder>(), nullptr);
  Ref<GameObject> goRef(go);
  rt.Destroy(&go, 0.5f);
  rt.StepFrames(20, 0.02f);  // 0.4 s
  EXPECT_TRUE(goRef);
  // Brings the total to 26 frames or 0.52 s, a little past the 0.5 s delay so that rounding of the
  // sum does not matter.
  rt.StepFrames(6, 0.02f);
  EXPECT_FALSE(goRef);
}

TEST(Transforms, ParentingKeepsOrResetsWorldPose) {
  Runtime rt;
  GameObject& a = rt.CreateObject("a");
  a.GetTransform().SetPositionAndRotation({10, 0, 0}, Quat::Euler(0, 90, 0));
  GameObject& b = rt.CreateObject("b");
  b.GetTransform().SetPosition({10, 0, 5});
  // With true the world pose is kept and the local one is recomputed.
  b.GetTransform().SetParent(&a.GetTransform(), true);
  EXPECT_NEAR(Vec3::Distance(b.GetTransform().Position(), {10, 0, 5}), 0, 1e-4);
  // Parent's forward is +X, so world +Z is the parent's local -X.
  EXPECT_NEAR(Vec3::Distance(b.GetTransform().LocalPosition(), {-5, 0, 0}), 0, 1e-4);
  // With false the local values are kept, so the local (-5, 0, 0) becomes the world position once
  // there is no parent.
  b.GetTransform().SetParent(nullptr, false);
  EXPECT_NEAR(Vec3::Distance(b.GetTransform().Position(), {-5, 0, 0}), 0, 1e-4);
  // Cycles are refused.
  LogCapture log;
  b.GetTransform().SetParent(&a.GetTransform());
  // b already hangs under a, so this would close a loop. The call leaves a as a root and logs one
  // error.
  a.GetTransform().SetParent(&b.GetTransform());
  EXPECT_EQ(a.GetTransform().Parent(), nullptr);
  EXPECT_EQ(log.Count(LogKind::Error), 1);
  EXPECT_EQ(a.GetTransform().Find("b"), &b.GetTransform());
  EXPECT_EQ(a.GetTransform().GetChild(5), nullptr);
}

// Puts a child under a parent that is moved, rotated and scaled by 2, so the conversions have to
// go through both levels and undo each part.
TEST(Transforms, PointAndDirectionRoundTrips) {
  Runtime rt;
  GameObject& a = rt.CreateObject("a");
  a.GetTransform().SetPositionAndRotation({1, 2, 3}, Quat::Euler(30, 45, 10));
  a.GetTransform().SetLocalScale({2, 2, 2});
  GameObject& b = rt.CreateObject("b", &a.GetTransform());
  b.GetTransform().SetLocalPosition({0, 1, 0});
  const Transform& t = b.GetTransform();
  for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, -2, 3), Vec3(100, 5, -7)}) {
    EXPECT_NEAR(Vec3::Distance(t.InverseTransformPoint(t.TransformPoint(p)), p), 0, 1e-3);
    EXPECT_NEAR(Vec3::Distance(t.InverseTransformDirection(t.TransformDirection(p)), p), 0, 1e-3);
  }
  // The parent's scale of 2 must not stretch direction vectors.
  EXPECT_NEAR(t.Forward().Magnitude(), 1, 1e-5);
  EXPECT_NEAR(Vec3::Distance(a.GetTransform().TransformPoint({0, 0, 0}), {1, 2, 3}), 0, 1e-5);
}

TEST(Scenes, LoadReplacesObjectsAndKeptObjectsSurvive) {
  Journal j;
  Runtime rt;
  rt.Scenes().Register({0, "Boot", [&](Runtime& r) { r.CreateObject("boot").AddComponent<Recorder>(&j, "boot"); }, {}});
  rt.Scenes().Register({1, "Menu", [&](Runtime& r) {
                          // Objects of the old scene are gone before the new ones are made.
                          j.Add(r.Find("boot") ? "menu.sawBoot" : "menu.build");
                          r.CreateObject("menu").AddComponent<Recorder>(&j, "menu");
                        },
                        {}});
  // Outside a step the load happens at once; "boot" is looked up below before any step has run.
  ASSERT_TRUE(rt.Scenes().Load(0));
  GameObject& kept = rt.CreateObject("kept");
  rt.KeepAcrossLoads(kept);
  Ref<GameObject> keptRef(kept);
  // Sits on an object of the scene it replaces, so performing the load inside Update would free
  // the component while its own method is running.
  struct Loader : Component {
    bool done = false;
    void Update() override {
      if (!done) GetRuntime().Scenes().Load("Menu");
      done = true;
    }
  };
  rt.Find("boot")->AddComponent<Loader>();
  rt.Step(0.016f);  // load requested in Update, performed at the end of the step
  EXPECT_EQ(rt.Scenes().ActiveName(), "Menu");
  EXPECT_EQ(rt.Find("boot"), nullptr);
  EXPECT_NE(rt.Find("menu"), nullptr);
  EXPECT_TRUE(keptRef);
  EXPECT_EQ(j.Count("menu.build"), 1);
  EXPECT_EQ(j.Count("menu.sawBoot"), 0);
  EXPECT_EQ(j.Count("boot.OnDestroy"), 1);
  LogCapture log;
  // An unknown name is refused with false and one logged error.
  EXPECT_FALSE(rt.Scenes().Load("Nowhere"));
  EXPECT_EQ(log.Count(LogKind::Error, "Nowhere"), 1);
}

// Loading goes by frames and not by game time, so it advances with the time scale at 0. All stages
// can finish while activation is held back: progress then rests at 0.9 and the scene's objects are
// not created.
TEST(Scenes, AsyncLoadReportsProgressWaitsForActivationAndRunsAtTimeScaleZero) {
  Runtime rt;
  int stagesRun = 0;
  rt.Scenes().Register({2, "World", [](Runtime& r) { r.CreateObject("world"); },
                        {[&](Runtime&) { ++stagesRun; }, [&](Runtime&) { ++stagesRun; }, [&](Runtime&) { ++stagesRun; }}});
  rt.Time().SetTimeScale(0);
  auto op = rt.Scenes().LoadAsync(2);
  ASSERT_TRUE(op);
  op->SetAllowSceneActivation(false);
  std::vector<float> progress;
  // Five steps are more than the three stages need, so the last ones show the load waiting.
  for (int i = 0; i < 5; ++i) {
    rt.Step(0.016f);
    progress.push_back(op->Progress());
  }
  EXPECT_EQ(stagesRun, 3);
  EXPECT_FALSE(op->IsDone());
  EXPECT_FLOAT_EQ(progress.back(), 0.9f);
  // Neighbouring values may be equal, as they are while waiting, but progress must not go back.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_EQ(rt.Find("world"), nullptr);
  op->SetAllowSceneActivation(true);
  rt.Step(0.016f);
  EXPECT_TRUE(op->IsDone());
  EXPECT_NE(rt.Find("world"), nullptr);
}

// A plain load overtakes the background loads asked for before it, at either moment: while
// one still runs its stages, or while it waits at 0.9 for activation. The scene asked for last
// stays; a background load asked for after it goes on.
TEST(Scenes, APlainLoadCancelsTheBackgroundLoadsBeforeIt) {
  for (const bool waiting : {false, true}) {
    SCOPED_TRACE(waiting ? "waiting for activation" : "running its stages");
    Runtime rt;
    rt.Scenes().Register({1, "Menu", [](Runtime& r) { r.CreateObject("menu"); }, {}});
    rt.Scenes().Register({2, "World", [](Runtime& r) { r.CreateObject("world"); },
                          {[](Runtime&) {}, [](Runtime&) {}, [](Runtime&) {}}});
    rt.Scenes().Load(1);
    auto op = rt.Scenes().LoadAsync(2);
    if (waiting) op->SetAllowSceneActivation(false);
    rt.Step(0.016f);
    if (waiting) {
      // Together with the step above this makes five, enough to finish the three stages and reach
      // the wait at 0.9.
      for (int i = 0; i < 4; ++i) rt.Step(0.016f);
      ASSERT_FLOAT_EQ(op->Progress(), 0.9f);
      // Allowed just before the plain load is requested, so both are ready in the same step and
      // the plain load has to win.
      op->SetAllowSceneActivation(true);
    }
    // Asks for the load in each Update, but its object belongs to the scene being left and goes
    // away with it.
    struct Leave : Component {
      void Update() override { GetRuntime().Scenes().Load("Menu"); }  // a button pressed
    };
    rt.CreateObject("button").AddComponent<Leave>();
    rt.Step(0.016f);
    // Gives the overtaken load ample time to turn up if it had merely been delayed.
    for (int i = 0; i < 10; ++i) rt.Step(0.016f);
    EXPECT_EQ(rt.Scenes().ActiveName(), "Menu");
    EXPECT_EQ(rt.Find("world"), nullptr);
    EXPECT_TRUE(op->Cancelled());
    EXPECT_FALSE(op->IsDone());
    auto later = rt.Scenes().LoadAsync(2);
    for (int i = 0; i < 10; ++i) rt.Step(0.016f);
    EXPECT_TRUE(later->IsDone());
    EXPECT_EQ(rt.Scenes().ActiveName(), "World");
  }
}

TEST(Scenes, ACancelledAsyncLoadNeverActivatesAndLaterLoadsGoOn) {
  Runtime rt;
  rt.Scenes().Register({1, "Menu", [](Runtime& r) { r.CreateObject("menu"); }, {}});
  rt.Scenes().Register({2, "World", [](Runtime& r) { r.CreateObject("world"); },
                        {[](Runtime&) {}, [](Runtime&) {}}});
  ASSERT_TRUE(rt.Scenes().Load(1));
  // CancelAsync takes this operation object and returns true only while the load is pending: not a
  // second time, not after completion, and not for null.
  auto given = rt.Scenes().LoadAsync(2);
  rt.Step(0.016f);  // one stage in
  EXPECT_TRUE(rt.Scenes().CancelAsync(given));
  EXPECT_FALSE(rt.Scenes().CancelAsync(given)) << "no longer pending";
  // The same number of steps completes an uncancelled load of this scene below, so the missing
  // scene here is due to the cancel.
  rt.StepFrames(5, 0.016f);
  EXPECT_FALSE(given->IsDone());
  EXPECT_EQ(rt.Scenes().ActiveIndex(), 1);
  EXPECT_EQ(rt.Find("world"), nullptr);
  // The queue is not blocked by it.
  auto again = rt.Scenes().LoadAsync(2);
  rt.StepFrames(5, 0.016f);
  EXPECT_TRUE(again->IsDone());
  EXPECT_EQ(rt.Scenes().ActiveIndex(), 2);
  EXPECT_FALSE(rt.Scenes().CancelAsync(again));
  EXPECT_FALSE(rt.Scenes().CancelAsync(nullptr));
}

// PerRuntime values belong to whichever runtime is current. Scope selects it for the set-up and
// the checks, while stepping a runtime makes it current for its own components. The runtimes take
// 3 and 5 steps so that a mixed-up counter would show.
TEST(Runtimes, TwoRuntimesHaveIndependentStaticsAndClocks) {
  struct Counter {
    int value = 0;
  };
  struct SingletonHolder : Component {
    void Awake() override { PerRuntime<SingletonHolder*>() = this; }
    void Update() override { ++PerRuntime<Counter>().value; }
  };
  Runtime a({"host", 1, 0.02f}), b({"client", 2, 0.02f});
  {
    Runtime::Scope s(a);
    a.CreateObject("x").AddComponent<SingletonHolder>();
  }
  {
    Runtime::Scope s(b);
    b.CreateObject("x").AddComponent<SingletonHolder>();
  }
  a.StepFrames(3, 0.016f);
  b.StepFrames(5, 0.05f);
  Runtime::Scope sa(a);
  EXPECT_EQ(PerRuntime<Counter>().value, 3);
  EXPECT_EQ(PerRuntime<SingletonHolder*>(), a.FindObjectOfType<SingletonHolder>());
  {
    // Nested in the scope of a; the inner scope decides while it lasts.
    Runtime::Scope sb(b);
    EXPECT_EQ(PerRuntime<Counter>().value, 5);
    EXPECT_EQ(PerRuntime<SingletonHolder*>(), b.FindObjectOfType<SingletonHolder>());
  }
  EXPECT_NEAR(a.Time().RealTime(), 0.048, 1e-6);
  EXPECT_NEAR(b.Time().RealTime(), 0.25, 1e-6);
  // Random sequences are per runtime and seeded.
  Random r1(7), r2(7);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r1.Range(0, 1000), r2.Range(0, 1000));
}

// Raise(1) calls "first", which removes "second" and adds "late"; the throwing listener is logged,
// and "last" is still called. Raise(2) then reaches "last" before "late", because new listeners go
// to the end.
TEST(Events, ListenersMayChangeTheListDuringARaise) {
  Event<int> ev;
  std::vector<std::string> calls;
  // Declared ahead of the first listener, which captures it by reference; the real id is filled in
  // below, before the first raise.
  ListenerId second = 0;
  ListenerId first = ev.Add([&](int v) {
    calls.push_back("first" + std::to_string(v));
    ev.Remove(second);                                                // removed: not called now
    ev.Add([&](int w) { calls.push_back("late" + std::to_string(w)); });  // first called next raise
  });
  second = ev.Add([&](int) { calls.push_back("second"); });
  ev.Add([&](int) { throw std::runtime_error("listener failed"); });
  ev.Add([&](int v) { calls.push_back("last" + std::to_string(v)); });
  LogCapture log;
  ev.Raise(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "last1"}));
  EXPECT_EQ(log.Count(LogKind::Exception, "listener failed"), 1);
  // Without this, the second raise would run "first" again and add another "late" listener.
  ev.Remove(first);
  calls.clear();
  ev.Raise(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"last2", "late2"}));
  Event<> empty;
  empty.Raise();  // nothing happens
}
