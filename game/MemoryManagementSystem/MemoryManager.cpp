/*
 * Ages the model holders that AssetPreLoader shares and lets go of those unused for too long. A
 * coroutine waits one interval before each pass, and OnDestroy lets go of whatever is left.
 */
#include "game/MemoryManagementSystem/MemoryManager.h"

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/MemoryManagementSystem/AssetPreLoader.h"

namespace game {

int MemoryManager::RunPass() {
  ModelHolders& models = AssetPreLoader::Models();
  std::vector<std::string> due;
  for (auto& [address, holder] : models) {
    if (!holder || holder->Instances > 0) continue;
    holder->timeInZeroInstances += 1;
    // The comparison is strict: with a limit of 60, the 60th unused pass keeps the holder and the
    // 61st makes it due. Separate spells add up, so 40 unused passes, a new user and 21 more also
    // reach 61.
    if (holder->timeInZeroInstances > kUnusedPassesBeforeRelease) due.push_back(address);
  }
  int released = 0;
  for (const std::string& address : due) {
    auto it = models.find(address);
    if (it == models.end()) continue;  // gone meanwhile
    // Taken out of the map before the loader is called, so the iterator is no longer needed if
    // that call changes the map.
    std::shared_ptr<AssetHolder> holder = std::move(it->second);
    models.erase(it);
    if (holder) holder->ClearHandle();
    ++released;
  }
  return released;
}

void MemoryManager::ReleaseAll() {
  // Emptied before releasing, so a release that looks at the map sees it empty.
  ModelHolders holders;
  holders.swap(AssetPreLoader::Models());
  for (auto& [address, holder] : holders)
    if (holder) holder->ClearHandle();
}

void MemoryManager::Start() { StartRoutine(Passes()); }

void MemoryManager::OnDestroy() {
  try {
    ReleaseAll();
  } catch (const std::exception& e) {
    eng::Log::Exception(e);
  }
}

eng::Routine MemoryManager::Passes() {
  while (true) {
    co_await eng::WaitForRealSeconds(kPassIntervalSeconds);
    try {
      RunPass();
    } catch (const std::exception& e) {
      eng::Log::Exception(e);
    }
  }
}

}  // namespace game
