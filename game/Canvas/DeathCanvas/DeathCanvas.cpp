/*
 * Runs the local player's death and revival as two routines that are never meant to overlap. Show
 * stops whatever is running and starts DeathRoutine, which ends by unlocking the button; Revive
 * then starts ReviveRoutine, which moves the character under a black screen and closes the panel.
 * The handle `c` marks a running revival, and the button's interactable state guards against an
 * early press. References to widgets are checked at each use, so a screen without some of them
 * still works.
 */
#include "game/Canvas/DeathCanvas/DeathCanvas.h"

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "game/Ads/AdDisplayer.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/SpawnManager/SpawnManager.h"

namespace game {

namespace {
// How long revival waits for the character to leave its seat before placing it anyway.
constexpr float kLeaveSeatTimeout = 5.0f;
const eng::Rgba kClear{0, 0, 0, 0};
}  // namespace

void DeathCanvas::Awake() { InstanceSlot() = this; }

void DeathCanvas::OnDestroy() {
  // Clears the slot only if it still names this screen, so a newer one that took it over stays
  // registered.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

// Without a button the label's own object stands in for it; null when there is neither.
eng::GameObject* DeathCanvas::ButtonObject() const {
  if (eng::Button* b = ReviveButton.Get()) return &b->GetGameObject();
  return ReviveText ? &ReviveText->GetGameObject() : nullptr;
}

eng::GameObject& DeathCanvas::Panel() const {
  eng::GameObject* s = screen.Get();
  return s ? *s : GetGameObject();
}

bool DeathCanvas::Shown() const { return Panel().ActiveSelf(); }

bool DeathCanvas::ReviveEnabled() const {
  const eng::Button* b = ReviveButton.Get();
  return b && b->IsInteractable();
}

void DeathCanvas::Show() {
  // A death during the revive's last fade starts over: the revive must not close the new
  // death's screen.
  if (c) StopRoutine(c);
  // Revive does nothing while `c` is set, so it has to be emptied for the new death's button to
  // work.
  c = {};
  if (death_) StopRoutine(death_);
  Panel().SetActive(true);
  death_ = StartRoutine(DeathRoutine());
}

// A press is dropped while a revival runs or the button is locked, so a double click starts one
// routine.
void DeathCanvas::Revive() {
  if (c || !ReviveEnabled()) return;
  c = StartRoutine(ReviveRoutine());
}

void DeathCanvas::SetLabel(const std::string& suffix) {
  if (eng::Text* t = ReviveText.Get()) t->SetText(PickText(ReviveT) + suffix);
}

void DeathCanvas::SetHudShown(bool shown) {
  for (auto& o : objsToDisable)
    if (eng::GameObject* go = o.Get()) go->SetActive(shown);
}

void DeathCanvas::SetReviveEnabled(bool enabled) {
  if (eng::Button* b = ReviveButton.Get()) b->SetInteractable(enabled);
}

eng::Routine DeathCanvas::DeathRoutine() {
  // The button is locked from the first moment until the countdown ends.
  SetReviveEnabled(false);
  SetLabel(fmt::format("({})", kCountdownSeconds));
  SetHudShown(false);
  if (eng::GameObject* button = ButtonObject()) button->SetActive(false);
  if (eng::Text* t = YouDiedText.Get()) t->Color = kClear;
  if (eng::Text* t = ReviveText.Get()) t->Color = kClear;
  if (eng::Image* b = background.Get()) b->Color = kClear;

  co_await FadeText(YouDiedText, YouDiedTextColor, kTextFade);
  co_await FadeImage(background, {0, 0, 0, 0.5f}, kBackgroundFade);
  if (eng::GameObject* button = ButtonObject()) button->SetActive(true);
  co_await FadeText(ReviveText, ReviveTextColor, kButtonFade);
  if (AdDisplayer* displayer = ad.Get()) displayer->ShowInterstitialAd();
  SetReviveEnabled(false);
  // Shows (15) down to (1), one second each. With the fades before it (1.6 + 1.5 + 0.5) the button
  // unlocks about 18.6 seconds after Show.
  for (int i = kCountdownSeconds; i >= 1; --i) {
    SetLabel(fmt::format("({})", i));
    co_await eng::WaitForSeconds(1.0f);
  }
  SetReviveEnabled(true);
  SetLabel("");
}

eng::Routine DeathCanvas::ReviveRoutine() {
  if (death_) StopRoutine(death_);
  SetReviveEnabled(false);
  if (eng::GameObject* button = ButtonObject()) button->SetActive(false);
  if (eng::Text* t = YouDiedText.Get()) t->Color = kClear;
  if (eng::Text* t = ReviveText.Get()) t->Color = kClear;
  if (eng::Image* b = background.Get()) b->GetGameObject().SetActive(true);
  co_await FadeImage(background, {0, 0, 0, 1}, kBlackFade);

  Player* player = Player::Owner();
  // Held as a Ref because the routine suspends many times below and the entity may be gone when it
  // resumes; it is checked again after each wait.
  eng::Ref<EntityController> e = player ? player->EntityController() : nullptr;
  if (EntityController* ec = e.Get()) ec->Revive();
  if (player) {
    player->SetHunger(1);
    player->SetThirst(1);
  }
  // Back on foot the character leaves any seat: wait until it has.
  float waited = 0;
  // Ends when the entity is gone, when it has neither a target seat nor a parent, or after the
  // timeout. Placing it while it is still parented would leave it attached to the seat's object.
  while (e && (e->TargetSeat() || e->GetTransform().Parent()) && waited < kLeaveSeatTimeout) {
    co_await eng::NextPhysicsStep();
    waited += GetRuntime().Time().FixedDeltaTime();
  }
  if (waited >= kLeaveSeatTimeout) eng::Log::Error("death screen: the character did not leave its seat; placing it anyway");
  SpawnManager* spawns = SpawnManager::Singleton();
  eng::Transform* spawn = spawns ? spawns->Spawn.Get() : nullptr;
  if (EntityController* ec = e.Get(); ec && spawn) {
    ec->GetTransform().SetPositionAndRotation(spawn->Position(), spawn->Rotation());
    // Without this the character would carry the speed it had before into the spawn point.
    if (auto* body = ec->GetComponent<eng::Rigidbody>()) body->SetVelocity(eng::Vec3::Zero());
  }
  co_await eng::WaitForSeconds(kAtSpawn);
  co_await FadeImage(background, kClear, kClearFade);
  SetHudShown(true);
  // Done before the panel closes: with no `screen` set, Panel() is this component's own object, so
  // nothing should be left to do after switching it off.
  c = {};
  Panel().SetActive(false);
}

// Fades from whatever colour the image has now, so stages can follow each other without a jump.
// With `time` 0.5 and frames of 0.1 each frame adds 0.2 to the progress; the clamp stops a long
// last frame from overshooting. `time` must be above zero. If the image goes away midway, the fade
// still takes its full length, which keeps the stages' timing.
eng::Routine DeathCanvas::FadeImage(eng::Ref<eng::Image> image, eng::Rgba color, float time) {
  if (!image) co_return;
  const eng::Rgba from = image->Color;
  float progress = 0;
  while (progress < 1) {
    progress += GetRuntime().Time().DeltaTime() / time;
    if (eng::Image* i = image.Get()) i->Color = eng::Rgba::Lerp(from, color, eng::Clamp01(progress));
    co_await eng::EndOfFrame();
  }
}

// The same fade for a text.
eng::Routine DeathCanvas::FadeText(eng::Ref<eng::Text> text, eng::Rgba color, float time) {
  if (!text) co_return;
  const eng::Rgba from = text->Color;
  float progress = 0;
  while (progress < 1) {
    progress += GetRuntime().Time().DeltaTime() / time;
    if (eng::Text* t = text.Get()) t->Color = eng::Rgba::Lerp(from, color, eng::Clamp01(progress));
    co_await eng::EndOfFrame();
  }
}

}  // namespace game
