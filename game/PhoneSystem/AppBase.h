#pragma once
// A phone app: its name (used in error messages), its icon (shown on the home screen and in
// its notifications) and its start-up, which the game manager runs once the room starts.
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/MemoryManagementSystem/GameManager.h"

namespace game {

// An icon: a sprite and the colour it is drawn in.
struct AppIcon {
  std::string sprite = "builtin:rounded";
  eng::Rgba color = eng::Rgba::White();
  std::string letter;  // drawn on it
};

class AppBase : public eng::Component, public InitializableApp {
 public:
  std::string Name;
  AppIcon icon;

  std::string AppName() const override { return Name; }
  void Initialize() override {}
};

}  // namespace game
