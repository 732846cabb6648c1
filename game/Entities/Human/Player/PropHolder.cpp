/*
 * Keeps one PropHolder registered per runtime. A duplicate loses its whole game object, not just
 * the component, and its OnDestroy leaves the slot alone because that still belongs to the first
 * holder.
 */
#include "game/Entities/Human/Player/PropHolder.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"

namespace game {
namespace {
struct InstanceTag {};
eng::Ref<PropHolder>& Slot() { return eng::PerRuntime<eng::Ref<PropHolder>, InstanceTag>(); }
}  // namespace

PropHolder* PropHolder::Instance() { return Slot().Get(); }

void PropHolder::Awake() {
  if (Slot().Valid() && Slot().Get() != this) {
    GetRuntime().Destroy(&GetGameObject());
    return;
  }
  Slot() = this;
  // Only a root object can be kept across loads.
  if (!GetTransform().Parent()) GetRuntime().KeepAcrossLoads(GetGameObject());
}

void PropHolder::OnDestroy() {
  if (Slot().Get() == this) Slot().Reset();
}

}  // namespace game
