/*
 * Turns holding the weapon button, or its key, into movement for the weapon wheel and passes the
 * wheel's choice to the local player's combat. Hold claims the runtime-wide state and activates
 * the wheel, and Update then refreshes the shared direction that the wheel reads. Release only
 * clears that state: the wheel notices it in its own Update, closes, and its OnSelect leads back
 * to ChangeTheWeapon. The holds_ flag marks the instance that owns the shared state, so the others
 * leave it alone.
 */
#include "game/Canvas/WeaponWheel/ChangeWeapon.h"

#include <string>

#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiWorld.h"
#include "game/Canvas/WeaponWheel/WeaponWheel.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/Weapon.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

CombatController* ChangeWeapon::Combat() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  return e ? e->CombatController() : nullptr;
}

void ChangeWeapon::Start() {
  if (eng::GameObject* go = weaponWheel.Get()) wheel_ = go->GetComponent<WeaponWheel>();
  if (WeaponWheel* w = wheel_.Get()) selectListener_ = w->OnSelect.Add([this](int weapon) { ChangeTheWeapon(weapon); });
}

void ChangeWeapon::OnDestroy() {
  // The listener captures this button, so it must be removed before the button goes; the wheel may
  // already be gone.
  if (WeaponWheel* w = wheel_.Get()) w->OnSelect.Remove(selectListener_);
  selectListener_ = 0;
  if (holds_) Release();
}

void ChangeWeapon::ChangeTheWeapon(int weapon) {
  CombatController* combat = Combat();
  // An empty slot arrives as -2 and stops here, while -1 goes on as bare hands.
  if (!combat || weapon < -1 || weapon == combat->WeaponSelected()) return;
  combat->ChangeWeapon(weapon);
}

void ChangeWeapon::Reload() {
  if (CombatController* combat = Combat()) combat->Reload();
}

void ChangeWeapon::Hold(int pointer) {
  State& s = Shared();
  // The first pointer keeps the button; a second finger or the key is ignored until Release puts
  // the id back to -1.
  if (s.id != -1) return;
  s.id = pointer;
  s.pressed = true;
  s.direction = {};
  holds_ = true;
  lastXp.reset();
  lastYp.reset();
  if (eng::GameObject* w = weaponWheel.Get()) w->SetActive(true);
}

void ChangeWeapon::Release() {
  State& s = Shared();
  if (holds_) {
    s.id = -1;
    s.pressed = false;
    s.direction = {};
  }
  holds_ = false;
  lastXp.reset();
  lastYp.reset();
}

void ChangeWeapon::OnPointerDown(eng::PointerEventData& e) {
  if (e.pointerId == eng::kNoPointer) return;
  Hold(e.pointerId);
}

void ChangeWeapon::OnPointerUp(eng::PointerEventData& e) {
  // Another finger lifted over the button must not end the hold.
  if (holds_ && e.pointerId == Shared().id) Release();
}

// A screen switch while the button is held must not keep the pointer: the next press
// anywhere would find the button still taken.
void ChangeWeapon::OnDisable() {
  if (holds_) Release();
}

void ChangeWeapon::Update() {
  const eng::Input& input = eng::Input::Of(GetRuntime());
  const bool typing = eng::UiWorld::Of(GetRuntime()).WantsTextInput();
  if (!typing && input.GetKeyDown(wheelKey)) Hold(kKeyPointer);
  // This check ignores typing, so a hold begun before a text field took the keyboard still ends
  // when the key comes up.
  if (holds_ && Shared().id == kKeyPointer && !input.GetKey(wheelKey)) Release();
  if (holds_) ReadMovement();
  Display();
}

void ChangeWeapon::ReadMovement() {
  const eng::Input& input = eng::Input::Of(GetRuntime());
  const eng::Vec2 screen = eng::UiWorld::Of(GetRuntime()).ScreenSize();
  if (screen.x <= 0 || screen.y <= 0) return;
  State& s = Shared();
  // Cleared first, so a frame with no touch or no earlier mouse position counts as no movement
  // instead of repeating the last one.
  s.direction = {};
  if (s.id >= 0) {
    const eng::Touch* touch = input.FindTouch(s.id);
    if (!touch) return;  // gone for now: nothing this frame
    // Movement is a share of the screen, so resolution does not matter: 36 pixels on a width of
    // 1080 give 36 / 1080 * 300 = 10.
    s.direction = {touch->deltaPosition.x / screen.x * kPointerScale, touch->deltaPosition.y / screen.y * kPointerScale};
    return;
  }
  const eng::Vec2 mouse = input.MousePosition();
  // Hold empties both values, so the first frame only records where the mouse is and the wheel
  // does not jump.
  if (lastXp && lastYp)
    s.direction = {(mouse.x - *lastXp) / screen.x * kPointerScale, (mouse.y - *lastYp) / screen.y * kPointerScale};
  lastXp = mouse.x;
  lastYp = mouse.y;
}

void ChangeWeapon::Display() {
  const CombatController* combat = Combat();
  const Weapon* weapon = combat ? combat->weaponSelected : nullptr;
  if (eng::Image* i = img.Get()) i->Sprite = weapon ? weapon->img : hands;
  if (eng::Text* t = ammo.Get()) t->SetText(weapon ? std::to_string(combat->AmmoLeft) + "/" : std::string());
  if (eng::Text* t = ammo2.Get()) t->SetText(weapon ? std::to_string(combat->Reserve(weapon->ammoType)) : std::string());
}

}  // namespace game
