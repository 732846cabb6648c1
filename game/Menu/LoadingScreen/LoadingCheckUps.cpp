#include "game/Menu/LoadingScreen/LoadingCheckUps.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "game/Menu/LoadingScreen/BootServices.h"
#include "game/Menu/LoadingScreen/MenuLoad.h"

namespace game {
namespace {
struct InstanceTag {};
eng::Ref<LoadingCheckUps>& InstanceSlot() { return eng::PerRuntime<eng::Ref<LoadingCheckUps>, InstanceTag>(); }

bool IsWholeNumber(const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

LoadingCheckUps* LoadingCheckUps::Instance() {
  LoadingCheckUps* p = InstanceSlot().Get();
  return p && !p->IsDestroying() ? p : nullptr;
}

void LoadingCheckUps::Awake() {
  StartOnlineServices();
  if (Instance()) return;
  InstanceSlot() = this;
  GetRuntime().KeepAcrossLoads(GetGameObject());
  if (!IsWholeNumber(Version))
    eng::Log::Error("application version '{}' is not a whole number; the update check cannot compare it", Version);
  SetApplicationVersion(Version);
}

void LoadingCheckUps::Start() { StartRoutine(LoadMenu()); }

void LoadingCheckUps::OnDestroy() {
  if (InstanceSlot().Get() == this) InstanceSlot() = nullptr;
}

eng::Routine LoadingCheckUps::LoadMenu() {
  // The consent screen starts the load once the player has answered; this waits for it. The
  // load may begin and finish between two checks, so "started since" counts too: asking
  // again then would load the menu a second time.
  const int before = MenuLoad::Started();
  eng::SceneManager& scenes = GetRuntime().Scenes();
  const int bootScene = scenes.ActiveIndex();
  co_await eng::WaitUntil([before, bootScene, &scenes] {
    return MenuLoad::Started() > before || MenuLoad::Running() || !MenuLoad::HasStarter() ||
           scenes.ActiveIndex() != bootScene;
  });
  std::shared_ptr<eng::AsyncOperation> load;
  if (MenuLoad::Started() > before || MenuLoad::Running())
    load = MenuLoad::Running() ? MenuLoad::Running() : MenuLoad::Latest();
  else if (scenes.ActiveIndex() == bootScene)
    load = MenuLoad::Request();
  // Otherwise the boot scene was replaced by another load: the game has moved on.
  if (!load) co_return;
  while (!load->IsDone()) co_await eng::NextFrame();
  menuLoaded_ = true;
}

}  // namespace game
