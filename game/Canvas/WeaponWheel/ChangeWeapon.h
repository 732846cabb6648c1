#pragma once
// The weapon button of the on-foot screen: it shows the selected weapon (or bare hands) with
// the clip's bullets and the reserve, and holding it opens the weapon wheel, whose choice
// it hands to the local player's combat. On a desktop a key (Q) held does the same as
// holding the button, with the mouse moving the wheel's marker.
//
// The pointer that holds the button, whether it is held and the pointer's movement this
// frame are one for the whole runtime (so the wheel reads them). Disabling the button (a
// screen switch) lets go of the pointer it holds.
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/input/Keys.h"
#include "engine/ui/PointerEvents.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace game {

class CombatController;
class WeaponWheel;

class ChangeWeapon : public eng::Component, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
 public:
  // The pseudo pointer of the wheel key.
  static constexpr int kKeyPointer = -100;
  // Wheel units of `direction` per screen width (and height) of pointer movement.
  static constexpr float kPointerScale = 300;

  // The pointer that holds the button (-1 when none), whether it is held, and this frame's
  // pointer movement, scaled.
  static int id() { return Shared().id; }
  static bool pressed() { return Shared().pressed; }
  static eng::Vec2 direction() { return Shared().direction; }

  std::string hands;  // sprite shown with bare hands
  eng::Ref<eng::Image> img;
  eng::Ref<eng::Text> ammo, ammo2;
  eng::Ref<eng::GameObject> weaponWheel;
  std::optional<float> lastXp, lastYp;
  eng::Key wheelKey = eng::Key::Q;

  // Selects `weapon` (-1: bare hands) unless it is the current one or below -1.
  void ChangeTheWeapon(int weapon);
  // The reload control.
  void Reload();

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct State {
    int id = -1;
    bool pressed = false;
    eng::Vec2 direction;
  };
  static State& Shared() { return eng::PerRuntime<State, ChangeWeapon>(); }
  static CombatController* Combat();
  void Hold(int pointer);
  void Release();
  void ReadMovement();
  void Display();

  bool holds_ = false;  // this button holds the shared pointer
  eng::Ref<WeaponWheel> wheel_;
  eng::ListenerId selectListener_ = 0;
};

}  // namespace game
