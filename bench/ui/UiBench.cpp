// The UI world's per-frame work on a HUD-sized tree: the layout pass (run before drawing and
// before each frame's pointer events) and a raycast (run per pointer event).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"

using namespace eng;

namespace {

// `panels` panels of 20 buttons each (a button is an image, a label and their objects),
// plus a scroll list of 50 entries.
void BuildHud(Runtime& rt, int panels) {
  Canvas& c = ui::CreateCanvas(rt, "HUD");
  UiWorld::Of(rt).SetScreenSize({1920, 1080});
  for (int p = 0; p < panels; ++p) {
    Image& panel = ui::CreateImage(c.GetGameObject(), "Panel" + std::to_string(p), {0, 0, 0, 0.5f});
    RectOf(panel.GetGameObject()).Place({0, 0}, {0, 0}, {static_cast<float>(p) * 40, 0}, {400, 1000});
    LayoutGroup& g = panel.GetGameObject().AddComponent<LayoutGroup>();
    g.Kind = LayoutKind::Grid;
    g.CellSize = {180, 80};
    for (int b = 0; b < 20; ++b) ui::CreateButton(panel.GetGameObject(), "B", "Botão");
  }
  ScrollRect& list = ui::CreateScrollView(c.GetGameObject(), "Rooms");
  for (int i = 0; i < 50; ++i) RectOf(ui::CreateButton(list.Content->GetGameObject(), "Room", "Sala").GetGameObject()).SizeDelta = {0, 60};
}

void BM_UiLayoutPass(benchmark::State& state) {
  Runtime rt;
  Runtime::Scope scope(rt);
  BuildHud(rt, static_cast<int>(state.range(0)));
  UiWorld& w = UiWorld::Of(rt);
  for (auto _ : state) {
    w.UpdateLayout();
    benchmark::DoNotOptimize(w.DrawList().size());
  }
  state.counters["elements"] = static_cast<double>(w.DrawList().size());
}
BENCHMARK(BM_UiLayoutPass)->Arg(5)->Arg(20);

void BM_UiRaycast(benchmark::State& state) {
  Runtime rt;
  Runtime::Scope scope(rt);
  BuildHud(rt, static_cast<int>(state.range(0)));
  UiWorld& w = UiWorld::Of(rt);
  w.UpdateLayout();
  float x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.Raycast({x, 500}));
    x = x > 1900 ? 0 : x + 7;
  }
}
BENCHMARK(BM_UiRaycast)->Arg(5)->Arg(20);

}  // namespace
