#pragma once
// The boot scene's version holder: it keeps the application's version for everyone to
// compare with (rooms publish and check it, the menu's update check reads it as a number),
// starts the online services and sees the menu loaded.
//
// The first one becomes Instance and survives scene loads at once, while it wakes: waiting
// for the sign-in first would let the menu replace the boot scene, and the holder with it,
// whenever signing in is slower than loading. A second one (the boot scene loaded again)
// stays an ordinary object of its scene.
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Menu/Version.h"

namespace game {

class LoadingCheckUps final : public eng::Component {
 public:
  static LoadingCheckUps* Instance();

  // The application's version: a whole number as decimal text. The Instance publishes it
  // as the runtime's ApplicationVersion() when it wakes.
  std::string Version = std::string(kApplicationVersion);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // True once the menu load it waited for has finished.
  bool MenuLoaded() const { return menuLoaded_; }

 private:
  eng::Routine LoadMenu();
  bool menuLoaded_ = false;
};

}  // namespace game
