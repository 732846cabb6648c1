/*
 * Runs the world's start-up as one coroutine that then stays in its housekeeping loop. Waiting
 * objects are switched on before the apps are initialised, and the first unloading pass follows at
 * once, before any interval is waited out. MemoryManager, built on the same object, gives back the
 * holds of unused holders, and the loop here frees the models left without one.
 */
#include "game/MemoryManagementSystem/GameManager.h"

#include "engine/core/Log.h"
#include "game/MemoryManagementSystem/AssetLoader.h"
#include "game/MemoryManagementSystem/MemoryManager.h"

namespace game {

void GameManager::Start() { StartRoutine(Run()); }

eng::Routine GameManager::Run() {
  for (const eng::Ref<eng::GameObject>& object : objectsThatNeedToUpdate)
    if (object) object->SetActive(true);

  std::vector<InitializableApp*> apps;
  if (PhoneApps) {
    // If making the list throws, apps stays empty and housekeeping still starts.
    try {
      apps = PhoneApps();
    } catch (const std::exception& e) {
      eng::Log::Exception(e);
    }
  }
  for (InitializableApp* app : apps) {
    if (!app) continue;
    try {
      app->Initialize();
    } catch (const std::exception& e) {
      eng::Log::Error("App " + app->AppName() + " error in initializing. error: " + e.what());
    } catch (...) {
      eng::Log::Error("App " + app->AppName() + " error in initializing. error: unknown error");
    }
  }

  while (true) {
    UnloadUnusedAssetsAndCollect(GetRuntime());
    ++passes_;
    co_await eng::WaitForRealSeconds(kHousekeepingIntervalSeconds);
  }
}

GameManager& BuildGameManager(eng::Runtime& rt) {
  GameManager* manager = nullptr;
  rt.Build("GameManager", [&](eng::GameObject& root) {
    manager = &root.AddComponent<GameManager>();
    root.AddComponent<MemoryManager>();
  });
  return *manager;
}

}  // namespace game
