#pragma once
// One device from start-up: a runtime with in-memory stored settings, the build list's boot
// scene and a menu scene that counts how often it is built, recording online services, and
// links opened instead of a browser.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/Menu/LoadingScreen/BootScene.h"
#include "game/Menu/LoadingScreen/BootServices.h"
#include "game/Misc/WebEndpoints.h"
#include "game/Online/ServerInstanceManager.h"

namespace game::test {

// Counts the calls; each one succeeds or fails as set, at once or when Finish*() is called.
class RecordingBootServices final : public BootServices {
 public:
  int initializeCalls = 0;
  int signInCalls = 0;
  bool initializeOk = true;
  bool signInOk = true;
  bool holdSignIn = false;  // the sign-in answers only on FinishSignIn()
  std::shared_ptr<eng::services::Call<std::string>> heldSignIn;

  std::shared_ptr<eng::services::Call<eng::services::Empty>> Initialize() override {
    ++initializeCalls;
    auto call = std::make_shared<eng::services::Call<eng::services::Empty>>();
    call->Finish(initializeOk, {}, initializeOk ? "" : "services unreachable", 0);
    return call;
  }
  std::shared_ptr<eng::services::Call<std::string>> SignInAnonymously() override {
    ++signInCalls;
    auto call = std::make_shared<eng::services::Call<std::string>>();
    if (holdSignIn)
      heldSignIn = call;
    else
      call->Finish(signInOk, signInOk ? "player-1" : "", signInOk ? "" : "sign-in refused", signInOk ? 200 : 401);
    return call;
  }
  void FinishSignIn() {
    if (heldSignIn) heldSignIn->Finish(signInOk, "player-1", signInOk ? "" : "sign-in refused", 200);
  }
};

struct BootPeerOptions {
  // The boot scene's builder (default: the game's own).
  std::function<void(eng::Runtime&)> bootScene;
  // Loading stages of the menu scene (each takes one frame and reports progress).
  int menuStages = 0;
};

class BootPeer {
 public:
  explicit BootPeer(BootPeerOptions options = {}) {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("boot-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir_);
    rt_ = std::make_unique<eng::Runtime>();
    eng::Runtime::Scope scope(*rt_);
    device_ = &rt_->AddSubsystem<eng::Device>(eng::Device::Options{dir_, true});
    device_->App().SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    services = std::make_shared<RecordingBootServices>();
    BootServices::SetCurrent(services);
    SetWebEndpoints(WebEndpoints{});

    auto boot = options.bootScene;
    rt_->Scenes().Register({kBootScene, std::string(kBootSceneName), [this, boot](eng::Runtime& rt) {
                              if (boot)
                                boot(rt);
                              else
                                screens = BuildBootScene(rt);
                            },
                            {}});
    std::vector<std::function<void(eng::Runtime&)>> stages(static_cast<std::size_t>(options.menuStages),
                                                           [](eng::Runtime&) {});
    rt_->Scenes().Register({kMenuScene, std::string(kMenuSceneName),
                            [this](eng::Runtime& rt) {
                              ++menuBuilds;
                              rt.CreateObject("MenuRoot");
                            },
                            stages});
  }
  ~BootPeer() {
    rt_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  eng::Runtime& Rt() { return *rt_; }
  eng::StoredSettings& Settings() { return device_->Settings(); }
  eng::Device& Device() { return *device_; }

  // Loads the boot scene, as the application does when it starts.
  void Boot() {
    eng::Runtime::Scope scope(*rt_);
    rt_->Scenes().Load(kBootScene);
  }
  void Step(int frames = 1) { rt_->StepFrames(frames, frame); }
  void StepSeconds(float seconds) { rt_->StepSeconds(seconds, frame); }
  template <typename Fn>
  auto In(Fn&& fn) {
    eng::Runtime::Scope scope(*rt_);
    return fn();
  }

  float frame = 0.1f;
  BootScreens screens;
  std::shared_ptr<RecordingBootServices> services;
  std::vector<std::string> opened;
  int menuBuilds = 0;

 private:
  std::filesystem::path dir_;
  std::unique_ptr<eng::Runtime> rt_;
  eng::Device* device_ = nullptr;
};

}  // namespace game::test
