/*
 * Asks the runtime to destroy this component at Start wherever IsOwner is false.
 */
#include "game/BASE/OwnerComponent.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace game {

void OwnerComponent::Start() {
  eng::Log::Info("Here");
  if (!IsOwner()) GetRuntime().Destroy(this);
}

}  // namespace game
