#pragma once
// The passive-mode control of the HUD: a button that switches the local player's passive
// mode (no one can hurt the character, and it cannot hold a weapon), locked for 30 seconds
// after every switch. It shows "Ligado" or "Desligado", or the seconds left while locked
// ("27s"), and its ghost is bright while passive mode is on.
#include "engine/core/Object.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

namespace game {

class EntityController;

class PassiveMode : public eng::Component {
 public:
  static constexpr float kCooldownSeconds = 30;

  eng::Ref<eng::Text> cooldown;
  eng::Ref<eng::GameObject> On, Off, Cooldown;
  eng::Ref<eng::Image> ghost;

  // The button's action: nothing while locked, else passive mode flips and the lock starts.
  void TogglePassiveMode();
  void Update() override;

 private:
  static EntityController* Local();
};

}  // namespace game
