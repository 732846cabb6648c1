#pragma once
// The boot scene's one load of the menu scene. Two boot components want the menu (the
// consent screen with its loading bar, and the version holder); whichever asks first starts
// the load and the other is handed the same one, so the menu is built once.
//
// The consent screen decides *when*: it registers itself as the load's starter while it
// wakes, and starts the load only after the player has answered the consent dialog. The
// version holder then waits for that load instead of starting its own, which would replace
// the boot scene (and the open dialog) under the player. Without a starter in the scene
// (or once it is gone) the version holder starts the load itself.
#include <memory>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Object.h"

namespace game {

class MenuLoad {
 public:
  // The load in progress, or a new asynchronous load of the menu scene. Null (logged) when
  // the build list has no menu scene.
  static std::shared_ptr<eng::AsyncOperation> Request();
  // The load in progress (not yet done), or null.
  static std::shared_ptr<eng::AsyncOperation> Running();
  // The last load started (done or not), or null.
  static std::shared_ptr<eng::AsyncOperation> Latest();
  // How many loads of the menu were started in this runtime (one per boot).
  static int Started();

  // The component that will start the load; null clears it.
  static void SetStarter(eng::Component* starter);
  // True while a starter is registered and alive.
  static bool HasStarter();
};

}  // namespace game
