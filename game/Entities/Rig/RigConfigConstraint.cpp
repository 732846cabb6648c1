/*
 * Gives three kinds of engine constraint one common way to set weight and target. Initialize looks
 * up the constraint on the wrapper's own object through Fetch and keeps it in a reference that the
 * other methods test first. Until that succeeds, setters do nothing and weights read as 0.
 */
#include "game/Entities/Rig/RigConfigConstraint.h"

#include "engine/core/Log.h"

namespace game {

namespace {
template <typename C>
bool Fetch(eng::Component& wrapper, eng::Ref<C>& slot, const char* what) {
  // The slot is overwritten even when nothing is found, so a failed repeat call also drops an
  // earlier reference.
  slot = wrapper.GetComponent<C>();
  if (!slot) eng::Log::Error("{}: no {} to drive", wrapper.GetGameObject().Name(), what);
  return static_cast<bool>(slot);
}
}  // namespace

bool RigConfigMultiAimConstraint::Initialize() { return Fetch(*this, mac, "multi-aim constraint"); }
void RigConfigMultiAimConstraint::SetWeight(float weight) {
  if (mac) mac->SetWeight(weight);
}
float RigConfigMultiAimConstraint::Weight() const { return mac ? mac->Weight() : 0.0f; }
void RigConfigMultiAimConstraint::SetTarget(eng::Transform* target) {
  if (mac) mac->SetTarget(target);
}

bool RigConfigMultiParentConstraint::Initialize() { return Fetch(*this, mpc, "multi-parent constraint"); }
void RigConfigMultiParentConstraint::SetWeight(float weight) {
  if (mpc) mpc->SetWeight(weight);
}
float RigConfigMultiParentConstraint::Weight() const { return mpc ? mpc->Weight() : 0.0f; }
void RigConfigMultiParentConstraint::SetTarget(eng::Transform* target) {
  if (mpc) mpc->SetTarget(target);
}

bool RigConfigTwoBoneIKConstraint::Initialize() { return Fetch(*this, tik, "two-bone IK constraint"); }
void RigConfigTwoBoneIKConstraint::SetWeight(float weight) {
  if (tik) tik->SetWeight(weight);
}
float RigConfigTwoBoneIKConstraint::Weight() const { return tik ? tik->Weight() : 0.0f; }
void RigConfigTwoBoneIKConstraint::SetTarget(eng::Transform* target, eng::Transform* hint) {
  // A hint has no use without a target, so SetTarget(nullptr, hint) clears both.
  if (tik) tik->SetTarget(target, target ? hint : nullptr);
}

}  // namespace game
