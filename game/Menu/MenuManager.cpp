/*
 * Passes the menu's offline-room and quit requests to the server instance manager and the device;
 * a missing manager is logged, while a missing device is silently ignored.
 */
#include "game/Menu/MenuManager.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {

void MenuManager::CreateServerLocal(GameMode mode) {
  if (ServerInstanceManager* m = ServerInstanceManager::Instance())
    m->CreateServerLocal(mode);
  else
    eng::Log::Error("offline room: there is no server instance manager");
}

void MenuManager::ExitApplication() {
  if (auto* device = GetRuntime().GetSubsystem<eng::Device>()) device->App().Quit();
}

}  // namespace game
