#pragma once
// The combat parts of the HUD: on the on-foot screen the weapon button (with the clip and
// the reserve), the reload button, the weapon wheel and the hit marker; on the HUD itself
// the passive-mode control and the respawn button (under the camera button); and the death
// screen on a canvas above everything.
#include <initializer_list>
#include <string_view>
#include <vector>

namespace eng {
class Button;
class GameObject;
class Image;
class Runtime;
class Text;
}  // namespace eng

namespace game {

class ChangeWeapon;
class DeathCanvas;
class PassiveMode;
class PlayerMovementCanvas;
class WeaponWheel;

namespace hud_text {
inline constexpr std::string_view kReload = "Recarregar";
inline constexpr std::string_view kRespawn = "Reaparecer";
inline constexpr std::string_view kPassive = "Modo passivo";
inline constexpr std::string_view kPassiveOn = "Ligado";
inline constexpr std::string_view kPassiveOff = "Desligado";
inline constexpr std::string_view kYouDied = "Você morreu";
inline constexpr std::string_view kRevive = "Reviver ";  // the countdown follows: "Reviver (15)"
inline constexpr std::string_view kReviveEnglish = "Revive ";
}  // namespace hud_text

struct CombatHud {
  ChangeWeapon* weaponButton = nullptr;
  eng::Button* reload = nullptr;
  WeaponWheel* wheel = nullptr;
  eng::GameObject* hitIndicator = nullptr;
  PassiveMode* passive = nullptr;
  eng::Button* passiveButton = nullptr;
  eng::Button* respawn = nullptr;
  DeathCanvas* death = nullptr;
};

// `hud` is the HUD's root, `onFoot` the on-foot screen and its controls; `keepOut` are the
// HUD objects the death screen hides besides the combat ones (the minimap, the camera
// button).
// The death screen alone, on its own canvas above the HUD; `hidden` are the HUD objects it
// hides while it runs.
DeathCanvas& BuildDeathScreen(eng::Runtime& rt, const std::vector<eng::GameObject*>& hidden);

CombatHud BuildCombatHud(eng::Runtime& rt, eng::GameObject& hud, eng::GameObject& onFoot, PlayerMovementCanvas& screen,
                         std::initializer_list<eng::GameObject*> keepOut);

}  // namespace game
