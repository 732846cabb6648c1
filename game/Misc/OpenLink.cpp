/*
 * Passes the component's link to the runtime's device; a refusal or a missing device is logged and
 * gives false.
 */
#include "game/Misc/OpenLink.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"

namespace game {

bool OpenLink::OpenUrl() {
  eng::Device* device = GetRuntime().GetSubsystem<eng::Device>();
  if (device && device->App().OpenUrl(Link)) return true;
  eng::Log::Error("link not opened: '{}'", Link);
  return false;
}

}  // namespace game
