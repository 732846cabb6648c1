#include "game/MemoryManagementSystem/AssetLoader.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "game/MemoryManagementSystem/TemplateAssetLoader.h"

namespace game {
namespace {
struct LoaderSlot {
  AssetLoader* installed = nullptr;
};
}  // namespace

AssetLoader& AssetLoader::Of(eng::Runtime& rt) {
  LoaderSlot& slot = rt.Static<LoaderSlot>();
  if (slot.installed) return *slot.installed;
  TemplateAssetLoader* loader = rt.GetSubsystem<TemplateAssetLoader>();
  if (!loader) loader = &rt.AddSubsystem<TemplateAssetLoader>(rt);
  slot.installed = loader;
  return *loader;
}

void AssetLoader::Install(eng::Runtime& rt, AssetLoader* loader) { rt.Static<LoaderSlot>().installed = loader; }

void UnloadUnusedAssetsAndCollect(eng::Runtime& rt) {
  try {
    AssetLoader::Of(rt).UnloadUnusedAssets();
  } catch (const std::exception& e) {
    eng::Log::Exception(e);
  }
#if defined(__GLIBC__)
  // What the freed models leave behind goes back to the system instead of staying in the
  // allocator's free lists.
  malloc_trim(0);
#endif
}

}  // namespace game
