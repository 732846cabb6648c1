/*
 * Adds OwnerNetworkAnimator to an object so callers needn't include its header.
 */
#include "tests/game/support/AnimatorSyncSupport.h"

#include "game/BASE/OwnerNetworkAnimator.h"

namespace game::test {
void AddAnimatorSync(eng::GameObject& root) { root.AddComponent<OwnerNetworkAnimator>(); }
}  // namespace game::test
