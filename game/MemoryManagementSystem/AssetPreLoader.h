#pragma once
// Streams an object's meshes from a shared model: every renderer under the object takes the
// mesh of the model's object of the same name (skinned renderers when Skinned, plain ones
// otherwise). Objects of one address share one holder and one load, registered before the
// load is awaited, so objects that start in the same frame load the model once. The holder
// counts its users; the memory manager releases it once it has gone unused long enough.
#include <map>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/MemoryManagementSystem/AssetHolder.h"

namespace game {

using ModelHolders = std::map<std::string, std::shared_ptr<AssetHolder>, std::less<>>;

class AssetPreLoader final : public eng::Component {
 public:
  bool Skinned = false;
  float ObjectSizeLOD = 4;  // the size given to the object's level-of-detail group
  std::string ModelPath;    // the model's address

  // The runtime's holders by address.
  static ModelHolders& Models();

  const std::shared_ptr<AssetHolder>& Holder() const { return modelHolder; }
  // True once the meshes have been put in place.
  bool Applied() const { return applied_; }

  void Start() override;
  void OnDestroy() override;

 private:
  eng::Routine Stream();
  void ApplyMeshes(const ModelAsset& model);

  std::shared_ptr<AssetHolder> modelHolder;
  bool counted_ = false;
  bool applied_ = false;
};

}  // namespace game
