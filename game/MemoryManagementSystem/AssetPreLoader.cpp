/*
 * Gives an object its meshes from a model found by address in a map that objects of the runtime
 * share. Start launches a coroutine that joins or creates the address's holder, waits for its
 * load, puts the meshes on the renderers by object name and, a frame later, sets the
 * level-of-detail size. Instances goes up once on joining and down once in OnDestroy, and
 * MemoryManager's passes read it to decide when the model may go.
 */
#include "game/MemoryManagementSystem/AssetPreLoader.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/LODGroup.h"
#include "engine/render/Renderer.h"

namespace game {

ModelHolders& AssetPreLoader::Models() {
  struct Tag {};
  return eng::PerRuntime<ModelHolders, Tag>();
}

void AssetPreLoader::Start() {
  if (ModelPath.empty()) {
    eng::Log::Error("'{}' streams its meshes but has no model address", GetGameObject().Name());
    return;
  }
  StartRoutine(Stream());
}

void AssetPreLoader::OnDestroy() {
  // counted_ is true only after Stream has added this object to the holder, so an object without
  // an address takes nothing off.
  if (counted_ && modelHolder) modelHolder->Instances -= 1;
  counted_ = false;
}

eng::Routine AssetPreLoader::Stream() {
  ModelHolders& models = Models();
  auto it = models.find(ModelPath);
  if (it != models.end()) {
    modelHolder = it->second;
    modelHolder->Instances += 1;
  } else {
    AssetLoader& loader = AssetLoader::Of(GetRuntime());
    modelHolder = std::make_shared<AssetHolder>(loader, loader.LoadModelAsync(ModelPath));
    modelHolder->Instances = 1;
    // In the map before the load is awaited: the others starting now share it.
    models.emplace(ModelPath, modelHolder);
  }
  counted_ = true;

  // Kept apart from the holder, whose handle may be cleared during the wait; the error text below
  // can still be read from it.
  const std::shared_ptr<ModelLoad> load = modelHolder->handle;
  if (load && !load->IsDone()) co_await eng::WaitFor(load);
  const std::shared_ptr<const ModelAsset> model = modelHolder->Asset();
  if (!model) {
    eng::Log::Error("model '{}' for '{}' could not be loaded: {}", ModelPath, GetGameObject().Name(),
                    load ? load->Error() : std::string("it was released"));
    // A failed load is not kept for the address: a later object tries again.
    auto again = Models().find(ModelPath);
    // Objects sharing a failed load can each get here. The first removes the holder; comparing
    // holders keeps the others from removing a newer one stored under the same address.
    if (again != Models().end() && again->second == modelHolder) {
      Models().erase(again);
      modelHolder->ClearHandle();
    }
    co_return;
  }
  ApplyMeshes(*model);

  co_await eng::NextFrame();
  if (auto* lod = GetComponent<eng::LODGroup>()) lod->SetSize(ObjectSizeLOD);
}

void AssetPreLoader::ApplyMeshes(const ModelAsset& model) {
  const auto apply = [&](auto& renderers, const auto& byName, auto set) {
    for (auto* r : renderers) {
      const std::string& name = r->GetGameObject().Name();
      auto found = byName.find(name);
      if (found == byName.end()) {
        eng::Log::Error("Not found " + name + " mesh for filter");
        continue;
      }
      set(*r, found->second);
    }
  };
  if (Skinned) {
    auto renderers = GetGameObject().GetComponentsInChildren<eng::SkinnedMeshRenderer>(true);
    apply(renderers, model.skinnedMeshes,
          [](eng::SkinnedMeshRenderer& r, const std::shared_ptr<eng::Mesh>& m) { r.SetSharedMesh(m); });
  } else {
    auto renderers = GetGameObject().GetComponentsInChildren<eng::MeshRenderer>(true);
    apply(renderers, model.meshes, [](eng::MeshRenderer& r, const std::shared_ptr<eng::Mesh>& m) { r.SetMesh(m); });
  }
  applied_ = true;
}

}  // namespace game
