#pragma once
// The game's asset loader: models from object templates and from content model files,
// built at the start of the frame after they are asked for (loads of one frame are built
// together, each address once).
//
// A template is built switched off, its renderers' meshes are taken by object name, and the
// built copy is destroyed again: nothing of it wakes or runs. A content model file reads:
//   {"parts": [{"object": "Body", "mesh": "meshes/sedan_body.obj"},
//              {"object": "Driver", "mesh": "meshes/driver.json", "skinned": true}]}
// with mesh paths inside the content folder (see engine/render/MeshContent.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Content.h"
#include "engine/core/Runtime.h"
#include "game/MemoryManagementSystem/AssetLoader.h"

namespace game {

inline constexpr std::string_view kContentAddressPrefix = "content:";

class TemplateAssetLoader final : public AssetLoader, public eng::Subsystem {
 public:
  struct Stats {
    int requests = 0;  // LoadModelAsync calls
    int builds = 0;    // models built (a template or a file read)
    int failures = 0;
    int unloaded = 0;  // models freed by UnloadUnusedAssets
  };

  explicit TemplateAssetLoader(eng::Runtime& rt, eng::Content content = eng::Content());

  std::shared_ptr<ModelLoad> LoadModelAsync(const std::string& address) override;
  void Release(const std::shared_ptr<ModelLoad>& load) override;
  int UnloadUnusedAssets() override;

  void BeginFrame() override;

  const Stats& GetStats() const { return stats_; }
  // Models kept, and how many loads hold each.
  std::size_t CachedCount() const { return cache_.size(); }
  int Holds(const std::string& address) const;

 private:
  struct Entry {
    std::shared_ptr<const ModelAsset> asset;
    int holds = 0;
  };
  std::shared_ptr<const ModelAsset> Build(const std::string& address, std::string& error);
  std::shared_ptr<const ModelAsset> BuildFromTemplate(const std::string& address, std::string& error);
  std::shared_ptr<const ModelAsset> BuildFromContent(const std::string& address, std::string& error);

  eng::Runtime& rt_;
  eng::Content content_;
  std::map<std::string, Entry, std::less<>> cache_;
  std::vector<std::shared_ptr<ModelLoad>> pending_;
  Stats stats_;
};

}  // namespace game
