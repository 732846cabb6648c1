/*
 * Turns addresses into shared models and counts how many loads hold each one. LoadModelAsync only
 * queues a load; BeginFrame takes the queue, builds what the cache lacks, adds a hold for each
 * successful load and finishes it. Release takes the hold off but leaves the model cached, so a
 * new request can reuse it until UnloadUnusedAssets erases the entries without holds. Both
 * builders report failure as null with an error text, and a failure is not cached, so the next
 * request builds again.
 */
#include "game/MemoryManagementSystem/TemplateAssetLoader.h"

#include "engine/core/Log.h"
#include "engine/render/MeshContent.h"
#include "engine/render/Renderer.h"

namespace game {

TemplateAssetLoader::TemplateAssetLoader(eng::Runtime& rt, eng::Content content)
    : rt_(rt), content_(std::move(content)) {}

std::shared_ptr<ModelLoad> TemplateAssetLoader::LoadModelAsync(const std::string& address) {
  ++stats_.requests;
  auto load = std::make_shared<ModelLoad>(address);
  pending_.push_back(load);
  return load;
}

void TemplateAssetLoader::Release(const std::shared_ptr<ModelLoad>& load) {
  if (!load || load->Released()) return;
  // The mark limits a load to giving back one hold. It also tells BeginFrame to finish a load
  // still in the queue without a model.
  load->MarkReleased();
  if (!load->IsDone() || !load->Asset()) return;  // it never held anything
  auto it = cache_.find(load->Address());
  if (it != cache_.end() && it->second.holds > 0) --it->second.holds;
}

int TemplateAssetLoader::UnloadUnusedAssets() {
  int freed = 0;
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (it->second.holds <= 0) {
      // This drops only the cache's own reference; a model or mesh that something else still
      // shares stays alive.
      it = cache_.erase(it);
      ++freed;
    } else {
      ++it;
    }
  }
  stats_.unloaded += freed;
  return freed;
}

int TemplateAssetLoader::Holds(const std::string& address) const {
  auto it = cache_.find(address);
  return it == cache_.end() ? 0 : it->second.holds;
}

void TemplateAssetLoader::BeginFrame() {
  if (pending_.empty()) return;
  // Loads asked for while these complete wait for the next frame.
  std::vector<std::shared_ptr<ModelLoad>> loads;
  loads.swap(pending_);
  for (const auto& load : loads) {
    if (load->Released()) {
      load->Finish(nullptr, "released before it was loaded");
      continue;
    }
    auto it = cache_.find(load->Address());
    if (it == cache_.end()) {
      std::string error;
      std::shared_ptr<const ModelAsset> asset = Build(load->Address(), error);
      if (!asset) {
        ++stats_.failures;
        load->Finish(nullptr, error);
        continue;
      }
      // A new entry starts without holds and the line below adds the first. Three loads of one new
      // address in the same frame give one build and end with holds at 3.
      it = cache_.emplace(load->Address(), Entry{std::move(asset), 0}).first;
    }
    // Counted before Finish, so a user that releases as soon as the load completes finds its hold
    // to take off.
    ++it->second.holds;
    load->Finish(it->second.asset, {});
  }
}

std::shared_ptr<const ModelAsset> TemplateAssetLoader::Build(const std::string& address, std::string& error) {
  ++stats_.builds;
  if (address.starts_with(kContentAddressPrefix)) return BuildFromContent(address, error);
  return BuildFromTemplate(address, error);
}

std::shared_ptr<const ModelAsset> TemplateAssetLoader::BuildFromTemplate(const std::string& address,
                                                                         std::string& error) {
  const eng::TemplateBuilder* builder = rt_.Templates().Find(address);
  if (!builder) {
    error = "no object template or model named '" + address + "'";
    return nullptr;
  }
  bool failed = false;
  eng::GameObject& copy = rt_.Build("Model " + address, [&](eng::GameObject& root) {
    // Switched off before anything is added: nothing of the copy wakes, starts or registers.
    root.SetActive(false);
    // Caught inside the callback so that Build still returns the half-made copy, which is then
    // destroyed like a complete one.
    try {
      (*builder)(root);
    } catch (const std::exception& e) {
      error = "template '" + address + "' failed: " + e.what();
      failed = true;
    }
  });
  auto asset = std::make_shared<ModelAsset>();
  asset->address = address;
  if (!failed) {
    // The first object of a name wins when a template repeats one.
    for (eng::MeshRenderer* r : copy.GetComponentsInChildren<eng::MeshRenderer>(true))
      asset->meshes.try_emplace(r->GetGameObject().Name(), r->GetMesh());
    for (eng::SkinnedMeshRenderer* r : copy.GetComponentsInChildren<eng::SkinnedMeshRenderer>(true))
      asset->skinnedMeshes.try_emplace(r->GetGameObject().Name(), r->SharedMesh());
  }
  // The meshes outlive the copy because the model's maps share ownership of them.
  rt_.Destroy(&copy);
  if (failed) return nullptr;
  return asset;
}

std::shared_ptr<const ModelAsset> TemplateAssetLoader::BuildFromContent(const std::string& address,
                                                                        std::string& error) {
  // "content:models/sedan.json" becomes "models/sedan.json", a path inside the content folder.
  const std::string path = address.substr(kContentAddressPrefix.size());
  // A standard exception from reading the file or loading a mesh becomes the error text, and the
  // parts gathered so far are dropped: the caller gets a whole model or null.
  try {
    const eng::ContentDocument doc = content_.LoadJson(path);
    const eng::ContentReader r = doc.Reader();
    if (!r.IsObject()) r.Fail("expected an object");
    auto asset = std::make_shared<ModelAsset>();
    asset->address = address;
    for (const eng::ContentReader& part : r.Array("parts", 1)) {
      std::string object, mesh;
      bool skinned = false;
      part.Read("object", object);
      part.Read("mesh", mesh);
      part.Optional("skinned", skinned);
      part.RejectUnknownFields();
      if (object.empty()) part.FailAt("object", "expected an object name");
      auto& into = skinned ? asset->skinnedMeshes : asset->meshes;
      // Only the map being filled is checked, so one name may appear once as a plain part and once
      // as a skinned one.
      if (into.count(object)) part.FailAt("object", "'" + object + "' is named twice");
      into.emplace(object, eng::LoadMesh(content_, mesh));
    }
    r.RejectUnknownFields();
    return asset;
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace game
