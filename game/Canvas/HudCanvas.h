#pragma once
// The in-world HUD: the screen switcher (the runtime's CanvasController) with its control
// screens, and the on-foot screen "PlayerMovement": the joystick (bottom left) and the
// keyboard keys steer the local player's character, with the fire, aim, enter-vehicle and
// emote buttons (bottom right) and a line that tells the player how to walk; over every
// screen the chat, the first-start notice and the tutorial's hints.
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
#include "game/Canvas/FirstStartNotice.h"
#include "game/Entities/Human/EmoteSystem/EmoteWheel.h"
#include "game/Misc/CameraHud.h"
#include "game/TextChat/ChatHud.h"

namespace eng {
class Button;
class Canvas;
class Joystick;
class Runtime;
class Text;
}  // namespace eng

namespace game {

class ClothingShopCanvas;
class TutorialController;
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
  // The screens by name (the registry itself, under the name screen builders use).
  std::map<std::string, eng::Ref<eng::GameObject>, std::less<>>& screens = Canvases;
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
  ChatHud chat;        // the button, the console and the history
  EmoteHud emotes;     // the on-foot screen's emote button and ring
  FirstStartNotice notice;
  ClothingShopCanvas* shop = nullptr;  // the clothing shop's screen
  TutorialController* tutorial = nullptr;
};

// Builds the HUD in the active scene (all screens hidden until the local character shows
// its own).
Hud BuildHud(eng::Runtime& rt);

}  // namespace game
