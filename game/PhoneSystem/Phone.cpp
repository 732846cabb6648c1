/*
 * Switches the phone between lock screen, home screen and apps, and keeps the notifications.
 * Screens are changed by activating and deactivating objects, with current_ recording the app on
 * show. Each object is checked before use, so a phone without screens still runs and stores what
 * it is told.
 */
#include "game/PhoneSystem/Phone.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/Graphic.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"

namespace game {

void Phone::Awake() {
  SetInstance(this);
  if (eng::GameObject* s = screen.Get()) s->SetActive(false);
}

void Phone::OnDestroy() {
  if (Instance() == this) SetInstance(nullptr);
}

bool Phone::Shown() const {
  const eng::GameObject* s = screen.Get();
  return s && s->ActiveSelf();
}

// A phone with no lock screen counts as unlocked.
bool Phone::Unlocked() const {
  const eng::GameObject* lock = LockScreen.Get();
  return !lock || !lock->ActiveSelf();
}

// Hiding only turns the device off and leaves current_ alone. The reset to a locked home screen
// happens on the next showing.
void Phone::SetShown(bool shown) {
  if (eng::GameObject* s = screen.Get()) s->SetActive(shown);
  if (!shown) return;
  for (auto& app : apps)
    if (AppBase* a = app.Get()) a->GetGameObject().SetActive(false);
  current_ = -1;
  if (eng::GameObject* home = Home.Get()) home->SetActive(true);
  if (eng::GameObject* lock = LockScreen.Get()) lock->SetActive(true);
}

void Phone::Play(const std::shared_ptr<eng::AudioClip>& clip) {
  if (eng::AudioSource* a = audioSource.Get(); a && clip) a->PlayOneShot(clip);
}

// Home needs no activation here, since SetShown(true) already turned it on underneath the lock.
void Phone::UnlockPhone() {
  if (eng::GameObject* lock = LockScreen.Get()) lock->SetActive(false);
  Play(UnlockAudio);
}

// An entry whose app is gone is refused like an index out of range, before any screen is touched.
void Phone::SelectApp(int app) {
  if (app < 0 || app >= static_cast<int>(apps.size()) || !apps[static_cast<std::size_t>(app)]) {
    eng::Log::Error("phone: there is no app {}", app);
    return;
  }
  for (auto& a : apps)
    if (AppBase* other = a.Get()) other->GetGameObject().SetActive(false);
  if (eng::GameObject* home = Home.Get()) home->SetActive(false);
  apps[static_cast<std::size_t>(app)]->GetGameObject().SetActive(true);
  current_ = app;
}

void Phone::HomePage() {
  for (auto& a : apps)
    if (AppBase* other = a.Get()) other->GetGameObject().SetActive(false);
  if (eng::GameObject* home = Home.Get()) home->SetActive(true);
  current_ = -1;
}

AppIcon Phone::MoneyIcon() const {
  if (!apps.empty())
    if (const AppBase* a = apps.front().Get()) return a->icon;
  return {};
}

// The entry is stored and the sound played before the screen is looked at, so both happen even
// with no list to draw in.
void Phone::AddNotification(const AppIcon& appIcon, const std::string& text) {
  notifications_.push_back({appIcon, text});
  // One entry is added per call, so removing one is enough to hold the limit; max keeps at least
  // the newest.
  if (notifications_.size() > static_cast<std::size_t>(std::max(1, maxNotifications)))
    notifications_.erase(notifications_.begin());
  Play(notificationAudio);
  eng::GameObject* content = NotificationContent.Get();
  if (!content || notificationTemplate.empty()) return;
  eng::GameObject* n = GetRuntime().Instantiate(notificationTemplate, {}, {}, &content->GetTransform());
  if (!n) return;
  n->GetTransform().SetSiblingIndex(0);  // the newest on top
  if (eng::Transform* t = n->GetTransform().Find("Texto"))
    if (auto* label = t->GetGameObject().GetComponent<eng::Text>()) label->SetText(text);
  // The template must keep its icon as the first child, because it is found by position while the
  // text is found by name.
  if (n->GetTransform().ChildCount() > 0)
    if (auto* image = n->GetTransform().GetChild(0)->GetGameObject().GetComponent<eng::Image>()) {
      image->Sprite = appIcon.sprite;
      image->Color = appIcon.color;
    }
  shownNotifications_.emplace_back(n);
  // Rows destroyed elsewhere are dropped first, so that only live ones count towards the limit.
  // New rows are appended, which makes the front the oldest.
  std::erase_if(shownNotifications_, [](const eng::Ref<eng::GameObject>& r) { return !r; });
  while (shownNotifications_.size() > static_cast<std::size_t>(std::max(1, maxNotifications))) {
    GetRuntime().Destroy(shownNotifications_.front().Get());
    shownNotifications_.erase(shownNotifications_.begin());
  }
}

void Phone::Suicide() {
  Player* owner = Player::Owner();
  EntityController* e = owner ? owner->EntityController() : nullptr;
  // Sets health straight to zero, and only on a character this side owns.
  if (e && e->IsOwner()) e->NV_Health = 0.0f;
}

}  // namespace game
