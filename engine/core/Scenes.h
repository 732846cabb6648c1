#pragma once
// The build list of scenes, by index and name, and loading them.
// A scene is a builder that creates its objects; loading one destroys the objects of the
// active scene (kept objects survive) and then runs the new scene's builder.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Event.h"

namespace eng {

class Runtime;

struct SceneDefinition {
  int index = 0;
  std::string name;
  // Creates the scene's objects (the runtime wakes them after it returns).
  std::function<void(Runtime&)> build;
  // Optional loading stages run one per frame during an asynchronous load before the build
  // (content that takes a while); they report progress.
  std::vector<std::function<void(Runtime&)>> stages;
};

class SceneManager {
 public:
  explicit SceneManager(Runtime& rt) : runtime_(rt) {}

  void Register(SceneDefinition scene);
  bool Has(std::string_view name) const;
  bool Has(int index) const;

  // Loads a scene. During a step the load happens at the end of the step (after deferred
  // destruction); outside a step it happens at once. False (with a log line) when unknown.
  // It cancels every background load asked for before it (they never activate or complete):
  // the last scene asked for is the one that stays.
  bool Load(int index);
  bool Load(std::string_view name);
  // Loads over several frames: stages run one per frame, progress goes up to 0.9 and the
  // scene activates (old objects destroyed, new ones built) on the first frame at which
  // activation is allowed. Null (with a log line) when unknown. Real frames are used, so it
  // keeps going at time scale 0.
  std::shared_ptr<AsyncOperation> LoadAsync(int index);
  std::shared_ptr<AsyncOperation> LoadAsync(std::string_view name);
  // Drops an asynchronous load that has not activated yet (a load given up: leaving while a
  // room was still being made): its scene is never activated and its operation never
  // completes, so whoever cancels it stops waiting for it. False when it is not pending.
  bool CancelAsync(const std::shared_ptr<AsyncOperation>& operation);

  // The loaded scene (index -1 and empty name before any load).
  int ActiveIndex() const { return activeIndex_; }
  const std::string& ActiveName() const { return activeName_; }
  // Raised after a scene has been built: (index, name).
  Event<int, std::string> SceneLoaded;

 private:
  friend class Runtime;
  const SceneDefinition* FindDef(int index) const;
  const SceneDefinition* FindDef(std::string_view name) const;
  void Activate(const SceneDefinition& def);
  void CancelBackgroundLoads();
  // Called by the runtime at the end of each step.
  void EndOfStep();

  Runtime& runtime_;
  std::vector<SceneDefinition> scenes_;
  int activeIndex_ = -1;
  std::string activeName_;
  int activeHandle_ = 0;  // scene handle of the active scene's objects
  int nextHandle_ = 1;
  const SceneDefinition* pendingSync_ = nullptr;
  struct AsyncLoad {
    const SceneDefinition* def;
    std::shared_ptr<AsyncOperation> op;
    std::size_t nextStage = 0;
  };
  std::vector<AsyncLoad> asyncLoads_;
};

}  // namespace eng
