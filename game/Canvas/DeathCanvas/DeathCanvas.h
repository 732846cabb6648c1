#pragma once
// The death screen as the character's states see it: shown when the local player's
// character dies. The death screen (revive button and its routine) grows from this class.
// Its own object stays active (so it is found); `screen` is the panel it shows.
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

class DeathCanvas : public eng::Component {
 public:
  // The death screen of the current runtime, or none.
  static DeathCanvas* Instance() { return InstanceSlot().Get(); }

  // The panel shown on death (none: this component's own object).
  eng::Ref<eng::GameObject> screen;

  void Show() {
    eng::GameObject* s = screen.Get();
    (s ? *s : GetGameObject()).SetActive(true);
  }
  bool Shown() const {
    eng::GameObject* s = screen.Get();
    return (s ? *s : GetGameObject()).ActiveSelf();
  }

  void Awake() override { InstanceSlot() = this; }
  void OnDestroy() override {
    if (InstanceSlot().Get() == this) InstanceSlot().Reset();
  }

 private:
  struct Tag {};
  static eng::Ref<DeathCanvas>& InstanceSlot() { return eng::PerRuntime<eng::Ref<DeathCanvas>, Tag>(); }
};

}  // namespace game
