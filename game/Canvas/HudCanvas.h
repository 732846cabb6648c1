#pragma once
// The in-world HUD: the screen switcher (the runtime's CanvasController) with its control
// screens, and the on-foot screen "PlayerMovement": the joystick (bottom left) and the
// keyboard keys steer the local player's character, with the fire, aim and enter-vehicle
// buttons (bottom right) and a line that tells the player how to walk.
//
// Each screen is a child object with its own Canvas under the HUD's root canvas; showing a
// screen activates its object (and so its components), hiding it deactivates it.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Object.h"
#include "game/Canvas/CanvasController.h"
#include "game/Canvas/CombatHud.h"
#include "game/Minimap/MinimapHud.h"
#include "game/Misc/CameraHud.h"

namespace eng {
class Button;
class Canvas;
class Joystick;
class Runtime;
class Text;
}  // namespace eng

namespace game {

class PlayerMovementCanvas;

inline constexpr std::string_view kPlayerMovementScreen = "PlayerMovement";

namespace hud_text {
inline constexpr std::string_view kWalkHint = "Andar: joystick, W A S D ou setas";
inline constexpr std::string_view kFire = "Atirar";
inline constexpr std::string_view kAim = "Mirar";
inline constexpr std::string_view kEnterVehicle = "Entrar";
inline constexpr std::string_view kSafeZone = "Zona segura";
}  // namespace hud_text

class HudCanvas final : public CanvasController {
 public:
  // The screens by name.
  std::map<std::string, eng::Ref<eng::GameObject>, std::less<>> screens;

  void ActivateCanvas(std::string_view name) override;
  void DeactivateAllCanvases() override;
  // The screen shown now ("" when none).
  const std::string& Shown() const { return shown_; }

  void Awake() override;
  void OnDestroy() override;

 private:
  std::string shown_;
  std::vector<std::string> warned_;
};

struct Hud {
  HudCanvas* canvas = nullptr;
  eng::GameObject* playerMovement = nullptr;
  PlayerMovementCanvas* onFoot = nullptr;
  eng::Joystick* joystick = nullptr;
  eng::Button* fire = nullptr;
  eng::Button* aim = nullptr;
  eng::Button* enterVehicle = nullptr;
  eng::Text* hint = nullptr;
  CameraHud camera;    // drag to look, crosshair, first-person button
  MinimapHud minimap;  // top left
  CombatHud combat;    // weapon button and wheel, passive mode, respawn, death screen
};

// Builds the HUD in the active scene (all screens hidden until the local character shows
// its own).
Hud BuildHud(eng::Runtime& rt);

}  // namespace game
