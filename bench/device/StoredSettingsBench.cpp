// Stored settings write-behind: what a physics step full of Sets costs, and one flush.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/device/StoredSettings.h"

namespace {

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "eng-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~BenchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> Keys(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back("Ammo" + std::to_string(i) + "RoleplayMode");
  return keys;
}

// One physics step: 1,000 SetFloat calls and the runtime's Tick at 50 Hz. Every 50th step
// the write-behind flushes the 1,000 dirty keys, so the mean includes its share.
void BM_ThousandSetsPerPhysicsStep(benchmark::State& state) {
  BenchFolder dir;
  eng::StoredSettings settings(dir.Path());
  const auto keys = Keys(1000);
  double now = 0;
  float value = 0;
  for (auto _ : state) {
    for (const auto& key : keys) settings.SetFloat(key, value += 1.0f);
    settings.Tick(now += 0.02);
  }
  state.counters["flushes"] = static_cast<double>(settings.GetStats().flushes);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandSetsPerPhysicsStep)->Unit(benchmark::kMicrosecond);

// The same step without the flush's share: Sets only (with dirty tracking), between flushes.
void BM_ThousandSetsNoFlush(benchmark::State& state) {
  BenchFolder dir;
  eng::StoredSettings settings(dir.Path());
  const auto keys = Keys(1000);
  float value = 0;
  for (auto _ : state) {
    for (const auto& key : keys) settings.SetFloat(key, value += 1.0f);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandSetsNoFlush)->Unit(benchmark::kMicrosecond);

// One flush of 1,000 dirty keys: arg 0 is the write-behind commit (Tick), arg 1 Save(),
// which also syncs the file to storage.
void BM_FlushThousandDirtyKeys(benchmark::State& state) {
  BenchFolder dir;
  eng::StoredSettings settings(dir.Path());
  const auto keys = Keys(1000);
  const bool sync = state.range(0) == 1;
  double now = 0;
  settings.Tick(now);
  float value = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& key : keys) settings.SetFloat(key, value += 1.0f);
    state.ResumeTiming();
    if (sync) {
      settings.Save();
    } else {
      settings.Tick(now += 1.0);
    }
  }
  state.counters["flushes"] = static_cast<double>(settings.GetStats().flushes);
}
BENCHMARK(BM_FlushThousandDirtyKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
