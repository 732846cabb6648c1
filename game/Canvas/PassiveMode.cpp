/*
 * Flips passive mode on the local character and starts its lock, then redraws the control each
 * frame from those two values, which live on the character and not in this component.
 */
#include "game/Canvas/PassiveMode.h"

#include <cmath>
#include <string>

#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

EntityController* PassiveMode::Local() {
  Player* p = Player::Owner();
  return p ? p->EntityController() : nullptr;
}

void PassiveMode::TogglePassiveMode() {
  EntityController* e = Local();
  if (!e || e->cooldown > 0) return;
  e->PassiveMode = !e->PassiveMode.Value();
  e->cooldown = kCooldownSeconds;
}

void PassiveMode::Update() {
  const EntityController* e = Local();
  const float left = e ? e->cooldown : 0.0f;
  const bool on = e && e->PassiveMode.Value();
  auto show = [](const eng::Ref<eng::GameObject>& o, bool shown) {
    if (eng::GameObject* go = o.Get(); go && go->ActiveSelf() != shown) go->SetActive(shown);
  };
  // Exactly one of the three shows: the lock hides both labels, and with no local character the
  // lock reads 0 and the mode false, so Off shows.
  show(Cooldown, left > 0);
  show(On, left <= 0 && on);
  show(Off, left <= 0 && !on);
  if (left > 0)
    if (eng::Text* t = cooldown.Get()) t->SetText(std::to_string(static_cast<int>(std::lround(left))) + "s");
  if (eng::Image* g = ghost.Get()) g->Color = on ? eng::Rgba(1, 1, 1, 1) : eng::Rgba(0.3f, 0.3f, 0.3f, 0.3f);
}

}  // namespace game
