#pragma once
// Loading models by asset address, and giving them back.
//
// A model is what the streamed objects take their meshes from: the meshes of a template's
// objects, by object name. An address names either an object template of the runtime's
// registry ("Sedan") or a model file of the content folder ("content:models/sedan.json",
// see TemplateAssetLoader.h).
//
// Each LoadModelAsync is one hold on the model until it is given back with Release; the
// loader keeps a model while anything holds it, and UnloadUnusedAssets frees the ones
// nothing holds any more (the world's game manager calls it every two minutes).
#include <map>
#include <memory>
#include <string>

#include "engine/core/AsyncOperation.h"

namespace eng {
class Mesh;
class Runtime;
}  // namespace eng

namespace game {

struct ModelAsset {
  std::string address;
  // Meshes of the model's plain renderers and of its skinned ones, by object name.
  std::map<std::string, std::shared_ptr<eng::Mesh>, std::less<>> meshes;
  std::map<std::string, std::shared_ptr<eng::Mesh>, std::less<>> skinnedMeshes;
};

// One asynchronous load: when done, Asset() is the model, or null with Error() saying why.
class ModelLoad final : public eng::AsyncOperation {
 public:
  explicit ModelLoad(std::string address) : address_(std::move(address)) {}
  const std::string& Address() const { return address_; }
  const std::shared_ptr<const ModelAsset>& Asset() const { return asset_; }
  const std::string& Error() const { return error_; }
  bool Released() const { return released_; }

  // For loaders.
  void Finish(std::shared_ptr<const ModelAsset> asset, std::string error) {
    asset_ = std::move(asset);
    error_ = std::move(error);
    Complete();
  }
  void MarkReleased() { released_ = true; }

 private:
  std::string address_;
  std::shared_ptr<const ModelAsset> asset_;
  std::string error_;
  bool released_ = false;
};

class AssetLoader {
 public:
  virtual ~AssetLoader() = default;
  // Starts loading; the load completes on a later frame.
  virtual std::shared_ptr<ModelLoad> LoadModelAsync(const std::string& address) = 0;
  // Gives a load's hold back (a second release of the same load does nothing; a load
  // released before it completes gives nothing to its users).
  virtual void Release(const std::shared_ptr<ModelLoad>& load) = 0;
  // Frees the models nothing holds; returns how many.
  virtual int UnloadUnusedAssets() = 0;

  // The runtime's loader: the one installed, else a TemplateAssetLoader added to the
  // runtime on first use.
  static AssetLoader& Of(eng::Runtime& rt);
  // Installs a loader the caller keeps alive for the runtime's life (null: back to the default).
  static void Install(eng::Runtime& rt, AssetLoader* loader);
};

// Housekeeping of the world scene and the menu: frees models nothing holds and gives the
// freed memory back to the system. Errors are logged.
void UnloadUnusedAssetsAndCollect(eng::Runtime& rt);

}  // namespace game
