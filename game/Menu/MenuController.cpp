#include "game/Menu/MenuController.h"

namespace game {

namespace {
void Set(const eng::Ref<eng::GameObject>& go, bool active) {
  // Objects already going away (the scene unloading) are left alone.
  if (go.Valid()) go->SetActive(active);
}
}  // namespace

void MenuController::OnEnable() {
  for (auto& go : Enable) Set(go, true);
  Set(firstOption, true);
  Set(banner, false);
}

void MenuController::OnDisable() {
  for (auto& go : Disable) Set(go, false);
  Set(banner, true);
}

}  // namespace game
