// Routines: every wait kind, stopping (by handle, from inside, on disable and destroy),
// nesting and contained exceptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

using namespace eng;

namespace {

struct Host : Component {};

struct Fixture : ::testing::Test {
  Runtime rt;
  Host* host = nullptr;
  std::vector<std::string> log;
  void SetUp() override { host = &rt.CreateObject("host").AddComponent<Host>(); }
  // Frame at which `marker` was logged, or -1.
  int FrameOf(const std::string& marker) const {
    for (auto& l : log) {
      auto at = l.find('@');
      if (l.substr(0, at) == marker) return std::stoi(l.substr(at + 1));
    }
    return -1;
  }
  void Mark(const std::string& m) { log.push_back(m + "@" + std::to_string(rt.Time().FrameCount())); }
};

}  // namespace

TEST_F(Fixture, StartedRoutineRunsSynchronouslyToItsFirstWait) {
  auto r = [&]() -> Routine {
    Mark("a");
    co_await NextFrame();
    Mark("b");
  };
  RoutineHandle h = host->StartRoutine(r());
  EXPECT_EQ(FrameOf("a"), 0);
  EXPECT_FALSE(h.Done());
  rt.Step(0.016f);
  EXPECT_EQ(FrameOf("b"), 1);
  EXPECT_TRUE(h.Done());
}

TEST_F(Fixture, EveryWaitKindResumesWhenItShould) {
  bool flag = false;
  auto op = std::make_shared<AsyncOperation>();
  auto seconds = [&]() -> Routine {
    co_await WaitForSeconds(0.1f);
    Mark("seconds");
  };
  auto real = [&]() -> Routine {
    co_await WaitForRealSeconds(0.1f);
    Mark("real");
  };
  auto until = [&]() -> Routine {
    co_await WaitUntil([&] { return flag; });
    Mark("until");
  };
  auto whileR = [&]() -> Routine {
    co_await WaitWhile([&] { return !flag; });
    Mark("while");
  };
  auto async = [&]() -> Routine {
    co_await WaitFor(op);
    Mark("async");
  };
  auto physics = [&]() -> Routine {
    co_await NextPhysicsStep();
    Mark("physics");
  };
  rt.Time().SetTimeScale(0.5f);  // game seconds run at half speed
  host->StartRoutine(seconds());
  host->StartRoutine(real());
  host->StartRoutine(until());
  host->StartRoutine(whileR());
  host->StartRoutine(async());
  host->StartRoutine(physics());
  for (int frame = 1; frame <= 20; ++frame) {
    if (frame == 4) flag = true;
    if (frame == 6) op->Complete();
    rt.Step(0.025f);
  }
  EXPECT_EQ(FrameOf("real"), 4);      // 0.1 s of real time after 4 frames of 0.025
  EXPECT_EQ(FrameOf("seconds"), 8);   // 0.1 game seconds at time scale 0.5
  EXPECT_EQ(FrameOf("until"), 4);     // checked after Update of the frame the flag is set
  EXPECT_EQ(FrameOf("while"), 4);
  EXPECT_EQ(FrameOf("async"), 6);
  EXPECT_EQ(FrameOf("physics"), 2);   // first physics step: 0.02 s of game time in frame 2
}

TEST_F(Fixture, RealTimeWaitsKeepGoingAtTimeScaleZero) {
  rt.Time().SetTimeScale(0);
  auto r = [&]() -> Routine {
    co_await WaitForRealSeconds(0.5f);
    Mark("real");
    co_await WaitForSeconds(0.01f);
    Mark("never");
  };
  host->StartRoutine(r());
  rt.StepFrames(30, 0.03125f);
  EXPECT_EQ(FrameOf("real"), 16);
  EXPECT_EQ(FrameOf("never"), -1);
}

TEST_F(Fixture, WaitingForAnotherRoutineAndNesting) {
  auto inner = [&](std::string name) -> Routine {
    co_await NextFrame();
    co_await NextFrame();
    Mark(name);
  };
  auto outer = [&]() -> Routine {
    co_await inner("nested");  // runs inside this routine
    Mark("afterNested");
    RoutineHandle other = host->StartRoutine(inner("other"));
    co_await other;
    Mark("afterOther");
  };
  host->StartRoutine(outer());
  rt.StepFrames(6, 0.016f);
  EXPECT_EQ(FrameOf("nested"), 2);
  EXPECT_EQ(FrameOf("afterNested"), 2);
  EXPECT_EQ(FrameOf("other"), 4);
  EXPECT_GE(FrameOf("afterOther"), 4);
  EXPECT_LE(FrameOf("afterOther"), 5);
}

TEST_F(Fixture, StopByHandleFromOutsideAndFromInside) {
  int outsideTicks = 0, insideTicks = 0;
  auto counter = [&](int* n) -> Routine {
    while (true) {
      ++*n;
      co_await NextFrame();
    }
  };
  RoutineHandle h = host->StartRoutine(counter(&outsideTicks));
  rt.StepFrames(3, 0.016f);
  host->StopRoutine(h);
  rt.StepFrames(3, 0.016f);
  EXPECT_EQ(outsideTicks, 4);
  EXPECT_TRUE(h.Done());

  RoutineHandle self;
  auto selfStop = [&]() -> Routine {
    while (true) {
      ++insideTicks;
      if (insideTicks == 2) {
        host->StopRoutine(self);
        Mark("ranOnAfterStop");  // code runs on until the next wait
      }
      co_await NextFrame();
      Mark("resumedAfterStop");
    }
  };
  self = host->StartRoutine(selfStop());
  rt.StepFrames(5, 0.016f);
  EXPECT_EQ(insideTicks, 2);
  EXPECT_NE(FrameOf("ranOnAfterStop"), -1);
  int resumed = 0;
  for (auto& l : log) resumed += l.rfind("resumedAfterStop", 0) == 0;
  EXPECT_EQ(resumed, 1);  // once, before the stop
  EXPECT_EQ(rt.RoutineCount(), 0u);
}

TEST_F(Fixture, DisablingOrDestroyingTheObjectStopsItsRoutines) {
  int ticks = 0;
  struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
  };
  bool frameDestroyed = false;
  auto r = [&]() -> Routine {
    Guard g{&frameDestroyed};
    while (true) {
      ++ticks;
      co_await NextFrame();
    }
  };
  host->StartRoutine(r());
  rt.StepFrames(2, 0.016f);
  host->GetGameObject().SetActive(false);
  EXPECT_TRUE(frameDestroyed);  // locals released at once
  rt.StepFrames(2, 0.016f);
  EXPECT_EQ(ticks, 3);
  host->GetGameObject().SetActive(true);
  rt.StepFrames(2, 0.016f);
  EXPECT_EQ(ticks, 3);  // not restarted by enabling

  LogCapture capture;
  host->GetGameObject().SetActive(false);
  EXPECT_FALSE(host->StartRoutine(r()).Valid());  // refused on an inactive object
  EXPECT_EQ(capture.Count(LogKind::Error, "refused"), 1);
  host->GetGameObject().SetActive(true);

  ticks = 0;
  host->StartRoutine(r());
  rt.Destroy(&host->GetGameObject());
  rt.StepFrames(2, 0.016f);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(rt.RoutineCount(), 0u);
}

TEST_F(Fixture, StopAllStopsOnlyThatComponentsRoutines) {
  auto& other = rt.CreateObject("other").AddComponent<Host>();
  int a = 0, b = 0;
  auto counter = [&](int* n) -> Routine {
    while (true) {
      ++*n;
      co_await NextFrame();
    }
  };
  host->StartRoutine(counter(&a));
  host->StartRoutine(counter(&a));
  other.StartRoutine(counter(&b));
  host->StopAllRoutines();
  rt.StepFrames(2, 0.016f);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
}

TEST_F(Fixture, AnExceptionEndsOnlyThatRoutine) {
  auto failing = [&]() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("routine failed");
  };
  auto outer = [&]() -> Routine {
    co_await failing();  // the nested one fails; this one carries on
    Mark("outerGoesOn");
  };
  int ticks = 0;
  auto healthy = [&]() -> Routine {
    while (true) {
      ++ticks;
      co_await NextFrame();
    }
  };
  LogCapture capture;
  RoutineHandle f = host->StartRoutine(failing());
  host->StartRoutine(outer());
  host->StartRoutine(healthy());
  rt.StepFrames(3, 0.016f);
  EXPECT_TRUE(f.Done());
  EXPECT_EQ(capture.Count(LogKind::Exception, "routine failed"), 2);
  EXPECT_EQ(FrameOf("outerGoesOn"), 1);
  EXPECT_EQ(ticks, 4);
}

TEST_F(Fixture, EndOfFrameRoutineLoopingResumesOncePerFrame) {
  int n = 0;
  auto r = [&]() -> Routine {
    while (true) {
      co_await EndOfFrame();
      ++n;
    }
  };
  host->StartRoutine(r());
  rt.StepFrames(4, 0.016f);
  EXPECT_EQ(n, 4);
}
