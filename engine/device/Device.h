#pragma once
// A runtime's device: its application services and stored settings, stepped with it.
// The settings are written behind every frame (EndFrame, by the runtime's real time) and
// saved when the application quits or goes to the background.
//
//   auto& device = runtime.AddSubsystem<eng::Device>(eng::Device::Options{});
//   device.Settings().SetFloat("cash", 1512);
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/core/Runtime.h"
#include "engine/device/Application.h"
#include "engine/device/SettingsLifecycle.h"
#include "engine/device/StoredSettings.h"

namespace eng {

class Device final : public Subsystem {
 public:
  struct Options {
    // The data folder; the user's own (XDG) when empty.
    std::filesystem::path dataFolder;
    // Keep the settings in memory only (tests of other modules, bots).
    bool inMemorySettings = false;
  };

  explicit Device(const Options& options)
      : app_(options.dataFolder.empty() ? std::make_unique<Application>()
                                        : std::make_unique<Application>(options.dataFolder)),
        settings_(options.inMemorySettings ? std::make_unique<StoredSettings>(StoredSettings::InMemory{})
                                           : std::make_unique<StoredSettings>(app_->DataPath())),
        lifecycle_(std::make_unique<FlushSettingsOnLifecycle>(*app_, *settings_)) {}

  Application& App() { return *app_; }
  StoredSettings& Settings() { return *settings_; }

  void EndFrame() override {
    if (Runtime* rt = Runtime::CurrentOrNull()) settings_->Tick(rt->Time().RealTime());
  }
  void Shutdown() override { settings_->Save(); }

 private:
  std::unique_ptr<Application> app_;
  std::unique_ptr<StoredSettings> settings_;
  std::unique_ptr<FlushSettingsOnLifecycle> lifecycle_;
};

}  // namespace eng
