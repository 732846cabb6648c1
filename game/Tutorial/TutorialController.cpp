/*
 * Runs a mode's hint panels as one coroutine that shows a panel, waits for a condition or a time,
 * hides it and goes on. Start picks the routine from the room's mode and the stored setting, and
 * the routine writes that setting only after its last panel. Meanwhile Update hides the panels'
 * common parent while a listed screen covers them, without touching the routine's progress.
 * BuildTutorial creates the panels but leaves notice, hideWhileShown and progress for its caller
 * to fill in.
 */
#include "game/Tutorial/TutorialController.h"

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Menu/MenuStyle.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {
namespace {

// Null without a device; the tutorial then counts as not yet seen, and its completion is not
// stored.
eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// An unset condition reads as not met, so its step keeps waiting.
bool Ask(const std::function<bool()>& f) { return f && f(); }

}  // namespace

void TutorialController::Start() {
  eng::StoredSettings* settings = Settings(GetRuntime());
  const GameMode mode = ServerInstanceManager::CurrentConfig().GameMode;
  if (mode == GameMode::RoleplayMode && (!settings || settings->GetInt(kTutorialRPSetting, 0) == 0))
    run_ = StartRoutine(RoleplayTutorial());
  else if (mode == GameMode::FreeMode && (!settings || settings->GetInt(kTutorialFreemodeSetting, 0) == 0))
    run_ = StartRoutine(FreeModeTutorial());
}

void TutorialController::Update() {
  bool covered = false;
  for (const auto& ref : hideWhileShown)
    if (const eng::GameObject* go = ref.Get(); go && go->ActiveInHierarchy()) covered = true;
  // ActiveSelf equal to covered means the canvas is in the wrong state: shown while covered, or
  // hidden while clear. SetActive is therefore called on a change and not every frame.
  if (eng::GameObject* c = tutorialCanvas.Get(); c && c->ActiveSelf() == covered) c->SetActive(!covered);
}

void TutorialController::Show(eng::GameObject* panel, int number) {
  if (panel) panel->SetActive(true);
  showing_ = number;
}

void TutorialController::Hide(eng::GameObject* panel) {
  if (panel) panel->SetActive(false);
  showing_ = 0;
}

bool TutorialController::Seated() const {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  HumanStateMachineBase* sm = e ? e->HumanStateMachine() : nullptr;
  return sm && sm->CurrentState() == HumanStates::OnVehicle;
}

// Without a player thirst reads as full, so the wait for a thirsty player goes on instead of
// offering a drink.
float TutorialController::Thirst() const {
  Player* p = Player::Owner();
  return p ? p->Thirst() : 1.0f;
}

// A missing local player holds the hints back, while an unassigned notice counts as closed.
bool TutorialController::Waiting() const {
  const eng::GameObject* n = notice.Get();
  return !Player::Owner() || (n && n->ActiveInHierarchy());
}

eng::Routine TutorialController::FreeModeTutorial() {
  while (Waiting()) co_await eng::NextPhysicsStep();
  Show(FreeTutorial[0].Get(), 101);
  while (!Seated()) co_await eng::NextPhysicsStep();
  Hide(FreeTutorial[0].Get());
  Show(FreeTutorial[1].Get(), 102);
  co_await eng::WaitForRealSeconds(kFreeEnd);
  Hide(FreeTutorial[1].Get());
  if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetInt(kTutorialFreemodeSetting, 1);
}

eng::Routine TutorialController::RoleplayTutorial() {
  // Steps count from 1 and the array from 0, so n must be 1 to 8: panel(8) is RPTutorial[7].
  auto panel = [this](int n) { return RPTutorial[static_cast<std::size_t>(n - 1)].Get(); };
  while (Waiting()) co_await eng::NextPhysicsStep();
  co_await eng::WaitForRealSeconds(kFirstDelay);

  Show(panel(1), 1);
  while (!Seated()) co_await eng::NextPhysicsStep();
  Hide(panel(1));
  co_await eng::WaitForRealSeconds(kBetween);

  Show(panel(2), 2);
  while (!Ask(progress.jobAvailable)) co_await eng::NextPhysicsStep();
  Hide(panel(2));
  co_await eng::WaitForRealSeconds(kBetween);

  Show(panel(3), 3);
  while (!Ask(progress.jobActive)) co_await eng::NextPhysicsStep();
  Hide(panel(3));
  co_await eng::WaitForRealSeconds(kBetween);

  for (int n = 4; n <= 6; ++n) {
    Show(panel(n), n);
    co_await eng::WaitForRealSeconds(kHintSeconds);
    Hide(panel(n));
    // There is no pause after hint 6: the thirst check follows at once, and if thirst is already
    // below half, panel 7 comes straight after it.
    if (n < 6) co_await eng::WaitForRealSeconds(kBetween);
  }

  while (Thirst() >= 0.5f) co_await eng::WaitForRealSeconds(kThirstCheck);

  Show(panel(7), 7);
  while (!Ask(progress.hasDrink)) co_await eng::NextPhysicsStep();
  Hide(panel(7));
  co_await eng::WaitForRealSeconds(kBetween);

  // This wait ends at 0.5, the same mark below which the thirst check let the player through, so a
  // drink that brings thirst only to 0.45 leaves the panel up.
  Show(panel(8), 8);
  while (Thirst() < 0.5f) co_await eng::NextPhysicsStep();
  Hide(panel(8));
  if (eng::StoredSettings* s = Settings(GetRuntime())) s->SetInt(kTutorialRPSetting, 1);
}

TutorialController& BuildTutorial(eng::Runtime& rt, eng::GameObject& hud) {
  eng::RectTransform& rect = eng::ui::CreateElement(hud, "Tutorial");
  rect.Stretch();
  TutorialController& t = rect.GetGameObject().AddComponent<TutorialController>();
  // The panels under a child of their own, which steps aside without stopping the tutorial.
  eng::RectTransform& panels = eng::ui::CreateElement(rect.GetGameObject(), "Paineis");
  panels.Stretch();
  eng::GameObject& canvas = panels.GetGameObject();
  t.tutorialCanvas = &canvas;
  auto make = [&](std::string name, std::string_view text) {
    eng::Image& panel = menu_style::Panel(canvas, std::move(name), {0.5f, 1}, {0, -300}, {1000, 120});
    panel.Color = {0.11f, 0.13f, 0.19f, 0.92f};
    // The panel, its bar and its label all ignore raycasts, so touches go through to the controls
    // beneath.
    panel.RaycastTarget = false;
    eng::Image& bar = eng::ui::CreateImage(panel.GetGameObject(), "Faixa", menu_style::kAccent, "builtin:rounded");
    eng::RectOf(bar.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {12, 120});
    bar.RaycastTarget = false;
    eng::Text& label = menu_style::Label(panel.GetGameObject(), "Texto", text, {6, 0}, {940, 104}, 30);
    label.RaycastTarget = false;
    panel.GetGameObject().SetActive(false);
    return &panel.GetGameObject();
  };
  for (std::size_t i = 0; i < t.RPTutorial.size(); ++i)
    t.RPTutorial[i] = make(fmt::format("RPTutorial{}", i + 1), tutorial_text::kRP[i]);
  t.FreeTutorial[0] = make("FreeTutorial1", tutorial_text::kFree1);
  t.FreeTutorial[1] = make("FreeTutorial2", tutorial_text::kFree2);
  (void)rt;
  return t;
}

}  // namespace game
