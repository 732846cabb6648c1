/*
 * Keeps the stored play mode and the label on screen in step. A switch is written to the settings
 * first and then read back by Load, which also runs at start and on each language change, so
 * label, toggle and ModeShown follow one path. Without a device Load yields mode 0 each time.
 */
#include "game/Menu/GameModeManager.h"

#include "engine/core/Runtime.h"
#include "engine/device/Device.h"

namespace game {

namespace {
eng::StoredSettings* Settings(eng::Runtime& rt) {
  auto* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}
}  // namespace

void GameModeManager::Start() {
  text.clear();
  for (eng::Text* t : GetGameObject().GetComponentsInChildren<eng::Text>(true)) text.emplace_back(t);
  language_ = MenuLanguage::Current();
  if (language_) languageListener_ = language_->LanguageChanged().Add([this](int) { Load(); });
  Load();
}

void GameModeManager::OnDestroy() {
  // The remembered pointer is only compared until it matches the current language object, so one
  // replaced meanwhile is not followed.
  if (language_ && MenuLanguage::Current() == language_) language_->LanguageChanged().Remove(languageListener_);
  languageListener_ = 0;
  language_ = nullptr;
}

void GameModeManager::Load() {
  eng::StoredSettings* settings = Settings(GetRuntime());
  mode = settings ? settings->GetInt(kGameModeMenuSetting, 0) : 0;
  toggle = mode != 0;
  const std::string label = PickText(mode != 0 ? multiplayerText : singleplayerText);
  for (auto& t : text)
    if (t) t->SetText(label);
  ModeShown.Raise(mode);
}

void GameModeManager::Choose(int wanted) {
  // Any non-zero value means online: while online, Choose(1) and Choose(2) do nothing and
  // Choose(0) toggles.
  if ((wanted != 0) != toggle) Toggle();
}

void GameModeManager::Toggle() {
  toggle = !toggle;
  if (eng::StoredSettings* settings = Settings(GetRuntime())) settings->SetInt(kGameModeMenuSetting, toggle ? 1 : 0);
  Load();
}

}  // namespace game
