#pragma once
// Writes the stored settings out when the application quits or goes to the background (the
// phone may kill a backgrounded app without warning). Create it after both, destroy it
// before either.
#include "engine/device/Application.h"
#include "engine/device/StoredSettings.h"

namespace eng {

class FlushSettingsOnLifecycle {
 public:
  FlushSettingsOnLifecycle(Application& app, StoredSettings& settings) : app_(app) {
    quit_ = app.OnQuit.Add([&settings] { settings.Save(); });
    background_ = app.OnEnterBackground.Add([&settings] { settings.Save(); });
  }
  ~FlushSettingsOnLifecycle() {
    app_.OnQuit.Remove(quit_);
    app_.OnEnterBackground.Remove(background_);
  }
  FlushSettingsOnLifecycle(const FlushSettingsOnLifecycle&) = delete;
  FlushSettingsOnLifecycle& operator=(const FlushSettingsOnLifecycle&) = delete;

 private:
  Application& app_;
  ListenerId quit_ = 0, background_ = 0;
};

}  // namespace eng
