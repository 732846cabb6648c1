#pragma once
// One streamed model shared by every object that uses it: how many use it, how many
// memory-manager passes found it unused, and the load that holds it.
#include <memory>
#include <string>

#include "game/MemoryManagementSystem/AssetLoader.h"

namespace game {

// Generic over the asset kind in spirit; the streamed assets are always models.
class AssetHolder {
 public:
  AssetHolder(AssetLoader& loader, std::shared_ptr<ModelLoad> load) : handle(std::move(load)), loader_(&loader) {}
  AssetHolder(const AssetHolder&) = delete;
  AssetHolder& operator=(const AssetHolder&) = delete;

  int Instances = 0;            // preloaders using it
  int timeInZeroInstances = 0;  // memory-manager passes that found no user, over its whole life
  std::shared_ptr<ModelLoad> handle;

  // The model, once loaded (null before, after a failure and after ClearHandle).
  std::shared_ptr<const ModelAsset> Asset() const { return handle && handle->IsDone() ? handle->Asset() : nullptr; }
  // Gives the loaded model back to the loader (once; later calls do nothing).
  void ClearHandle() {
    if (!handle) return;
    std::shared_ptr<ModelLoad> load = std::move(handle);
    handle.reset();
    loader_->Release(load);
  }

 private:
  AssetLoader* loader_;
};

}  // namespace game
