#pragma once
// The phone the local player's character holds: a lock screen, a home screen with the app
// icons and the stack of notifications, and the apps (entry 0 is the transfer app, whose icon
// marks every money notification). It is shown exactly while the character holds its phone,
// each time starting on the lock screen: lock screen -> (unlock) home -> app -> home.
//
// One per world (Instance). The screens are set by the phone's builder (PhoneScreen.h); a
// phone without them still keeps its notifications, so every part works headless.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "game/PhoneSystem/AppBase.h"

namespace eng {
class AudioClip;
class AudioSource;
}  // namespace eng

namespace game {

class Phone : public eng::Component {
 public:
  static Phone* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(Phone* p) { InstanceSlot() = p; }

  // ---- Set by the builder ----
  eng::Ref<eng::GameObject> screen;  // the whole phone, shown while held
  eng::Ref<eng::GameObject> LockScreen;
  eng::Ref<eng::GameObject> Home;
  eng::Ref<eng::GameObject> NotificationContent;
  std::string notificationTemplate;  // one notification: a text ("Texto") and, first, an icon
  std::shared_ptr<eng::AudioClip> notificationAudio;
  std::shared_ptr<eng::AudioClip> UnlockAudio;
  eng::Ref<eng::AudioSource> audioSource;
  std::vector<eng::Ref<AppBase>> apps;
  // Notifications kept on the home screen (the oldest go first).
  int maxNotifications = 20;

  struct Notification {
    AppIcon icon;
    std::string text;
  };
  // Every notification added (newest last), also when there is no screen to show them.
  const std::vector<Notification>& Notifications() const { return notifications_; }

  // Shows (on the lock screen) or hides the phone.
  virtual void SetShown(bool shown);
  bool Shown() const;
  bool Unlocked() const;
  // The app shown now, -1 on the home screen.
  int CurrentApp() const { return current_; }

  void UnlockPhone();
  // Hides every app and the home screen and shows app `app` (an index out of range changes
  // nothing).
  void SelectApp(int app);
  void HomePage();
  void AddNotification(const AppIcon& appIcon, const std::string& text);
  // The self-kill button: the local player's character dies (no protection applies).
  void Suicide();
  // The icon of the money notifications (the first app's).
  AppIcon MoneyIcon() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  struct Tag {};
  static eng::Ref<Phone>& InstanceSlot() { return eng::PerRuntime<eng::Ref<Phone>, Tag>(); }
  void Play(const std::shared_ptr<eng::AudioClip>& clip);

  std::vector<Notification> notifications_;
  std::vector<eng::Ref<eng::GameObject>> shownNotifications_;
  int current_ = -1;
};

}  // namespace game
