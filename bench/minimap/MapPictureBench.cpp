// The map picture of the whole city at half a metre per pixel: gathering the city's faces,
// the key that says whether a saved picture still fits, the CPU render, and the JPEG's
// writing and reading back (what a first run and a later run of the client pay).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageDecode.h"
#include "engine/render/ImageEncode.h"
#include "game/Enviroment/City/CityGenerator.h"
#include "game/Enviroment/City/CitySettings.h"
#include "game/Minimap/MapRasterizer.h"
#include "game/Minimap/TakeMapPicture.h"

namespace {

const game::CityLayout& Layout() {
  static const game::CityLayout layout = game::GenerateCity(game::LoadCitySettings(eng::Content()));
  return layout;
}

struct Scene {
  eng::Runtime rt;
  eng::Runtime::Scope scope{rt};
  game::TakeMapPicture* tool = &game::BuildMapCamera(rt, Layout());
  game::MapView View() const { return game::ViewOf(*tool->Camera(), tool->width, tool->height); }
};

void BM_CollectCityGeometry(benchmark::State& state) {
  for (auto _ : state) {
    const game::MapGeometry g = game::CollectCityGeometry(Layout());
    state.counters["faces"] = static_cast<double>(g.triangles.size());
  }
}
BENCHMARK(BM_CollectCityGeometry)->Unit(benchmark::kMillisecond);

void BM_MapKey(benchmark::State& state) {
  Scene s;
  const game::MapGeometry g = game::CollectCityGeometry(Layout());
  for (auto _ : state) benchmark::DoNotOptimize(game::MapKey(g, s.View()));
}
BENCHMARK(BM_MapKey)->Unit(benchmark::kMillisecond);

void BM_RasterizeMap(benchmark::State& state) {
  Scene s;
  const game::MapGeometry g = game::CollectCityGeometry(Layout());
  const game::MapView view = s.View();
  for (auto _ : state) benchmark::DoNotOptimize(game::RasterizeMap(g, view));
  state.counters["pixels"] = static_cast<double>(view.width) * view.height;
}
BENCHMARK(BM_RasterizeMap)->Unit(benchmark::kMillisecond);

void BM_EncodeAndDecodeJpeg(benchmark::State& state) {
  Scene s;
  const game::MapView view = s.View();
  const auto rgba = game::RasterizeMap(game::CollectCityGeometry(Layout()), view);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto jpeg = eng::EncodeJpeg(rgba, view.width, view.height, game::TakeMapPicture::kJpegQuality);
    eng::DecodedImage back;
    eng::DecodeImage(jpeg, back);
    bytes = jpeg.size();
  }
  state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeAndDecodeJpeg)->Unit(benchmark::kMillisecond);

// What a later run of the client pays: the key of this run's city, and the saved picture
// read back.
void BM_LoadSavedMapPicture(benchmark::State& state) {
  Scene s;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-minimap";
  std::filesystem::remove_all(folder);
  game::LoadOrTakeMapPicture(*s.tool, Layout(), folder);
  for (auto _ : state) {
    const game::MapPicture p = game::LoadOrTakeMapPicture(*s.tool, Layout(), folder);
    if (p.rendered) state.SkipWithError("made again");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadSavedMapPicture)->Unit(benchmark::kMillisecond);

}  // namespace
