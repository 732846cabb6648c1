/*
 * Shares one menu load per runtime between its callers: Request hands out the running operation,
 * or starts a new one when there is none or the last is done.
 */
#include "game/Menu/LoadingScreen/MenuLoad.h"

#include "engine/core/Runtime.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {
namespace {
struct MenuLoadSlot {
  std::shared_ptr<eng::AsyncOperation> op;
  // A reference, so a starter destroyed with its scene stops counting without having to clear
  // itself.
  eng::Ref<eng::Component> starter;
  int started = 0;
};
MenuLoadSlot& Slot() { return eng::PerRuntime<MenuLoadSlot>(); }
}  // namespace

std::shared_ptr<eng::AsyncOperation> MenuLoad::Request() {
  MenuLoadSlot& s = Slot();
  if (s.op && !s.op->IsDone()) return s.op;
  s.op = eng::Runtime::Current().Scenes().LoadAsync(kMenuScene);
  // Counts only loads that really began, so a waiter comparing counts also notices one already
  // finished.
  if (s.op) ++s.started;
  return s.op;
}

std::shared_ptr<eng::AsyncOperation> MenuLoad::Running() {
  MenuLoadSlot& s = Slot();
  return s.op && !s.op->IsDone() ? s.op : nullptr;
}

std::shared_ptr<eng::AsyncOperation> MenuLoad::Latest() { return Slot().op; }

int MenuLoad::Started() { return Slot().started; }

void MenuLoad::SetStarter(eng::Component* starter) { Slot().starter = starter; }

bool MenuLoad::HasStarter() { return Slot().starter.Valid(); }

}  // namespace game
