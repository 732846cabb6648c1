/*
 * Each enabling starts a routine that waits, then deactivates the object.
 */
#include "game/Misc/DisableAfterTime.h"

namespace game {

void DisableAfterTime::OnEnable() { StartRoutine(Disable()); }

eng::Routine DisableAfterTime::Disable() {
  co_await eng::WaitForSeconds(delay);
  GetGameObject().SetActive(false);
}

}  // namespace game
