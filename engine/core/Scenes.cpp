/*
 * Looks scenes up by index or name and swaps the active one, either in a single go or spread over
 * several step ends. Both kinds of request resolve the definition first; an immediate one made
 * during a step waits in one pending slot, while background ones join a queue. The end-of-step
 * hook serves the slot first, then advances the front of the queue. Both routes meet in the same
 * activation routine, which removes the old objects, builds the new ones and raises the loaded
 * event.
 */
#include "engine/core/Scenes.h"

#include <algorithm>

#include "engine/core/CompilerQuirks.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {
namespace {
// A scene name as the refusal log line shows it. GCC 12 reports an overlapping copy in the
// concatenation (a known false positive of that compiler).
ENG_GCC_FALSE_POSITIVE_BEGIN("-Wrestrict")
std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }
ENG_GCC_FALSE_POSITIVE_END
}  // namespace

// A match on either index or name replaces that entry in place, so it keeps its position in the
// list.
void SceneManager::Register(SceneDefinition scene) {
  for (auto& s : scenes_)
    if (s.index == scene.index || s.name == scene.name) {
      s = std::move(scene);
      return;
    }
  scenes_.push_back(std::move(scene));
}

const SceneDefinition* SceneManager::FindDef(int index) const {
  for (auto& s : scenes_)
    if (s.index == index) return &s;
  return nullptr;
}
const SceneDefinition* SceneManager::FindDef(std::string_view name) const {
  for (auto& s : scenes_)
    if (s.name == name) return &s;
  return nullptr;
}
bool SceneManager::Has(std::string_view name) const { return FindDef(name) != nullptr; }
bool SceneManager::Has(int index) const { return FindDef(index) != nullptr; }

// True means refused, so callers return at once, before they cancel or queue anything.
static bool Refuse(const SceneDefinition* def, const std::string& what) {
  if (def) return false;
  Log::Error("no scene {} in the build list", what);
  return true;
}

void SceneManager::CancelBackgroundLoads() {
  for (AsyncLoad& load : asyncLoads_) {
    Log::Info("scene '{}': background load cancelled by a newer load", load.def->name);
    load.op->Cancel();
  }
  asyncLoads_.clear();
}

bool SceneManager::Load(int index) {
  const SceneDefinition* def = FindDef(index);
  if (Refuse(def, std::to_string(index))) return false;
  CancelBackgroundLoads();
  // There is one slot, so a second call in the same step overwrites the first.
  if (runtime_.InStep())
    pendingSync_ = def;
  else
    Activate(*def);
  return true;
}

bool SceneManager::Load(std::string_view name) {
  const SceneDefinition* def = FindDef(name);
  if (Refuse(def, Quoted(name))) return false;
  CancelBackgroundLoads();
  if (runtime_.InStep())
    pendingSync_ = def;
  else
    Activate(*def);
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadAsync(int index) {
  const SceneDefinition* def = FindDef(index);
  if (Refuse(def, std::to_string(index))) return nullptr;
  auto op = std::make_shared<AsyncOperation>();
  asyncLoads_.push_back({def, op, 0});
  return op;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadAsync(std::string_view name) {
  const SceneDefinition* def = FindDef(name);
  if (Refuse(def, Quoted(name))) return nullptr;
  auto op = std::make_shared<AsyncOperation>();
  asyncLoads_.push_back({def, op, 0});
  return op;
}

bool SceneManager::CancelAsync(const std::shared_ptr<AsyncOperation>& operation) {
  const auto it = std::find_if(asyncLoads_.begin(), asyncLoads_.end(),
                               [&](const AsyncLoad& l) { return l.op == operation; });
  // A null operation counts as not pending.
  if (!operation || it == asyncLoads_.end()) return false;
  operation->Cancel();
  asyncLoads_.erase(it);
  return true;
}

void SceneManager::Activate(const SceneDefinition& def) {
  Runtime::Scope scope(runtime_);
  // The old scene's objects go first (kept objects are in scene -1 and stay).
  runtime_.DestroyScene(activeHandle_);
  // Every activation takes a fresh handle, even when the same scene is loaded again.
  activeHandle_ = nextHandle_++;
  activeIndex_ = def.index;
  activeName_ = def.name;
  runtime_.BeginConstruction();
  try {
    if (def.build) def.build(runtime_);
  } catch (const std::exception& e) {
    // A failed build is only logged: EndConstruction still balances BeginConstruction, and
    // SceneLoaded is raised with whatever was built.
    Log::Exception(fmt::format("building scene '{}': {}", def.name, e.what()));
  }
  runtime_.EndConstruction();
  SceneLoaded.Raise(def.index, def.name);
}

void SceneManager::EndOfStep() {
  if (pendingSync_) {
    const SceneDefinition* def = pendingSync_;
    // Cleared before activating, so a load deferred meanwhile is not wiped.
    pendingSync_ = nullptr;
    Activate(*def);
  }
  if (asyncLoads_.empty()) return;
  // One load advances at a time, in request order.
  AsyncLoad& load = asyncLoads_.front();
  const std::size_t stages = load.def->stages.size();
  if (load.nextStage < stages) {
    try {
      load.def->stages[load.nextStage](runtime_);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("loading scene '{}': {}", load.def->name, e.what()));
    }
    // Advances after a failed stage too, so it is not retried. With two stages progress reads 0.3,
    // 0.6, then 0.9 on the following step.
    ++load.nextStage;
    load.op->SetProgress(0.9f * static_cast<float>(load.nextStage) / static_cast<float>(stages + 1));
    return;
  }
  load.op->SetProgress(0.9f);
  // While activation is held back, the loads queued behind this one wait too.
  if (!load.op->AllowSceneActivation()) return;
  // Copied because the erase invalidates the reference; leaving the queue first also keeps a Load
  // made by the builder from cancelling this operation.
  AsyncLoad done = load;
  asyncLoads_.erase(asyncLoads_.begin());
  Activate(*done.def);
  done.op->Complete();
}

}  // namespace eng
