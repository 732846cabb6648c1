// Cost of one frame of the runtime over many objects with update hooks.
#include <benchmark/benchmark.h>

#include "engine/core/Runtime.h"

namespace {

// Times three runtime costs: stepping objects that carry update hooks, resuming routines that wait
// for the next frame, and creating then destroying a templated object. Each benchmark builds its
// own runtime and fills it before the timed loop. The small components here supply the per-frame
// work or, with no hooks, just add to the population.
struct Spinner : eng::Component {
  float angle = 0;
  void Update() override {
    angle += 90.0f * GetRuntime().Time().DeltaTime();
    GetTransform().SetLocalRotation(eng::Quat::Euler(0, angle, 0));
  }
};

struct Mover : eng::Component {
  void FixedUpdate() override { GetTransform().Translate({0, 0, 0.01f}); }
  void LateUpdate() override {}
};

struct Idle : eng::Component {};

void BM_FrameWithUpdateHooks(benchmark::State& state) {
  eng::Runtime rt;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    eng::GameObject& go = rt.CreateObject("o");
    go.AddComponent<Spinner>();
    go.AddComponent<Mover>();
    go.AddComponent<Idle>();  // no hooks: must cost nothing per frame
  }
  // Untimed first step, so one-off work on the new components stays out of the measured loop.
  rt.Step(0.02f);
  for (auto _ : state) rt.Step(0.02f);  // one physics step and one frame each
  state.counters["objects"] = n;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithUpdateHooks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutinesWaitingNextFrame(benchmark::State& state) {
  struct Host : eng::Component {};
  eng::Runtime rt;
  auto& h = rt.CreateObject("h").AddComponent<Host>();
  const int n = static_cast<int>(state.range(0));
  // Never returns, so all n routines stay alive for every step; capturing nothing, its coroutines
  // hold no reference to this local lambda.
  auto loop = []() -> eng::Routine {
    while (true) co_await eng::NextFrame();
  };
  for (int i = 0; i < n; ++i) h.StartRoutine(loop());
  for (auto _ : state) rt.Step(0.016f);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutinesWaitingNextFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InstantiateAndDestroy(benchmark::State& state) {
  eng::Runtime rt;
  rt.Templates().Register("thing", [](eng::GameObject& root) {
    root.AddComponent<Spinner>();
    root.GetRuntime().CreateObject("child", &root.GetTransform()).AddComponent<Mover>();
  });
  // Hookless population, so the pair below is timed in a runtime already holding 10,000 objects.
  for (int i = 0; i < 10000; ++i) rt.CreateObject("background").AddComponent<Idle>();
  for (auto _ : state) {
    eng::GameObject* go = rt.Instantiate("thing");
    rt.Destroy(go);
    // No Step runs in this loop, so destruction is flushed explicitly and its cost lands in the
    // same iteration.
    rt.FlushDestroyed();
  }
}
BENCHMARK(BM_InstantiateAndDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace
