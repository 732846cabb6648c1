/*
 * Shows the local player's health, hunger and thirst as three horizontal bars. BuildStatsUI
 * creates the canvas and hands the fill images to the controller, whose Update sets their fill
 * amounts every frame.
 */
#include "game/Roleplaying/Stats/UI/StatsUIController.h"

#include <algorithm>

#include "engine/core/Runtime.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/PhoneScreen.h"

namespace game {

void StatsUIController::Update() {
  Player* p = Player::Owner();
  // Health comes from the character, hunger and thirst from the player, so a player without a
  // character still shows the latter two. A missing source gives an empty bar.
  EntityController* e = p ? p->EntityController() : nullptr;
  const auto set = [](eng::Image* bar, float v) {
    // Fill runs from 0 to 1: 1.2 shows as full and -0.1 as empty.
    if (bar) bar->SetFillAmount(std::clamp(v, 0.0f, 1.0f));
  };
  set(Health.Get(), e ? e->Health() : 0);
  set(Hunger.Get(), p ? p->Hunger() : 0);
  set(Thirst.Get(), p ? p->Thirst() : 0);
}

StatsUIController* BuildStatsUI(eng::Runtime& rt) {
  // Callers get null outside roleplay mode, and nothing is built.
  if (ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode) return nullptr;
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Necessidades", 11);
  eng::GameObject& root = canvas.GetGameObject();
  StatsUIController& out = root.AddComponent<StatsUIController>();
  // Builds background, fill and label in that order and returns the fill, the one part that
  // changes later. Raycasts are off on all three so the bars don't catch clicks.
  const auto bar = [&](const char* name, const char* label, float y, eng::Rgba color) -> eng::Image* {
    eng::GameObject& holder = eng::ui::CreateElement(root, name).GetGameObject();
    eng::RectOf(holder).Place({0, 1}, {0, 1}, {268, y}, {160, 18});
    eng::Image& back = holder.AddComponent<eng::Image>();
    back.Sprite = "builtin:rounded";
    back.Color = {0, 0, 0, 0.5f};
    back.RaycastTarget = false;
    eng::Image& fill = eng::ui::CreateImage(holder, "Barra", color, "builtin:rounded");
    eng::RectOf(fill.GetGameObject()).Stretch(2, 2, 2, 2);
    fill.Type = eng::ImageType::Filled;
    fill.Method = eng::FillMethod::Horizontal;
    fill.RaycastTarget = false;
    eng::Text& t = eng::ui::CreateText(holder, "Rotulo", label, 14, phone_ui::Ink());
    eng::RectOf(t.GetGameObject()).Stretch();
    t.Alignment = eng::TextAnchor::MiddleCenter;
    t.RaycastTarget = false;
    return &fill;
  };
  // Each bar is 18 high and starts 21 below the one before, which leaves a gap of 3.
  out.Health = bar("Vida", "Vida", -8, {0.75f, 0.22f, 0.22f, 1});
  out.Hunger = bar("Fome", "Fome", -29, {0.88f, 0.6f, 0.2f, 1});
  out.Thirst = bar("Sede", "Sede", -50, {0.25f, 0.6f, 0.9f, 1});
  return &out;
}

}  // namespace game
