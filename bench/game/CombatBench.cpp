// What the game's weapons cost to set up and to use.
//   RegisterWeaponContent  one runtime registering the loaded catalogue: its templates, and
//                          the icons and sounds the load made (every peer pays it at start).
//   WeaponVisual           one weapon model instantiated and destroyed (every peer, each
//                          time a weapon is drawn).
//   LoadWeaponCatalogue    reading content/weapons and making the icons and sounds (once per
//                          process; registering then shares them).
#include <benchmark/benchmark.h>

#include "engine/anim/AnimationLibrary.h"
#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/Human/CharacterTemplate.h"

namespace {

std::shared_ptr<const game::WeaponCatalogue> Catalogue() {
  static const auto animation = game::LoadCharacterAnimation(eng::Content());
  static const auto catalogue = game::LoadWeaponCatalogue(eng::Content(), *animation);
  return catalogue;
}

void BM_RegisterWeaponContent(benchmark::State& state) {
  const auto catalogue = Catalogue();
  for (auto _ : state) {
    eng::Runtime rt;
    eng::Runtime::Scope scope(rt);
    game::RegisterWeaponContent(rt, catalogue);
    benchmark::DoNotOptimize(game::WeaponCatalogue::Of(rt));
  }
}
BENCHMARK(BM_RegisterWeaponContent)->Unit(benchmark::kMillisecond);

void BM_WeaponVisual(benchmark::State& state) {
  const auto catalogue = Catalogue();
  eng::Runtime rt;
  eng::Runtime::Scope scope(rt);
  game::RegisterWeaponContent(rt, catalogue);
  const std::string visual = catalogue->weapons.back().visual;
  for (auto _ : state) {
    eng::GameObject* go = rt.Instantiate(visual);
    rt.Destroy(go);
    rt.FlushDestroyed();
  }
}
BENCHMARK(BM_WeaponVisual)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
// The catalogue's load: reading the file, drawing the icons, making the sounds (once per
// process).
void BM_LoadWeaponCatalogue(benchmark::State& state) {
  static const auto animation = game::LoadCharacterAnimation(eng::Content());
  for (auto _ : state) benchmark::DoNotOptimize(game::LoadWeaponCatalogue(eng::Content(), *animation));
}
BENCHMARK(BM_LoadWeaponCatalogue)->Unit(benchmark::kMillisecond);
}  // namespace
