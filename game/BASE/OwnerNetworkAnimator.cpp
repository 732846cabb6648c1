/*
 * Connects the replication layer's animator sync to the engine Animator through an adapter. Bind
 * finds the Animator, wraps it in an Adapter and hands that to the sync as its target; from then
 * on the sync's reads and writes pass through the adapter to the animator_access functions. The
 * adapter holds a reference, not ownership, so each call first checks that the Animator still
 * exists.
 */
#include "game/BASE/OwnerNetworkAnimator.h"

#include "engine/core/Object.h"
#include "game/BASE/AnimatorAccess.h"

namespace game {

namespace access = animator_access;

// Presents the engine Animator as the sync's target.
class OwnerNetworkAnimator::Adapter final : public eng::IAnimatorSyncTarget {
 public:
  explicit Adapter(eng::Component& animator) : animator_(&animator) {}

  // Once the Animator is gone, reads give zero, false or a default state and writes do nothing, so
  // the sync can keep its target.
  bool Alive() const { return static_cast<bool>(animator_); }

  int ParameterCount() const override { return Alive() ? access::ParameterCount(*animator_) : 0; }
  eng::SyncParameterType ParameterType(int index) const override {
    // A missing Animator and a parameter of kind None both land in the default branch and read as
    // Float.
    switch (Alive() ? access::KindOf(*animator_, index) : access::ParameterKind::None) {
      case access::ParameterKind::Int: return eng::SyncParameterType::Int;
      case access::ParameterKind::Bool: return eng::SyncParameterType::Bool;
      case access::ParameterKind::Trigger: return eng::SyncParameterType::Trigger;
      default: return eng::SyncParameterType::Float;
    }
  }
  float GetFloat(int index) const override { return Alive() ? access::GetFloat(*animator_, index) : 0.0f; }
  int GetInt(int index) const override { return Alive() ? access::GetInt(*animator_, index) : 0; }
  bool GetBool(int index) const override { return Alive() && access::GetBool(*animator_, index); }
  void SetFloat(int index, float value) override {
    if (Alive()) access::SetFloat(*animator_, index, value);
  }
  void SetInt(int index, int value) override {
    if (Alive()) access::SetInt(*animator_, index, value);
  }
  void SetBool(int index, bool value) override {
    if (Alive()) access::SetBool(*animator_, index, value);
  }
  void SetTrigger(int index) override {
    if (Alive()) access::SetTrigger(*animator_, index);
  }
  int LayerCount() const override { return Alive() ? access::LayerCount(*animator_) : 0; }
  eng::AnimatorLayerState GetLayerState(int layer) const override {
    eng::AnimatorLayerState out;
    if (!Alive()) return out;
    const access::LayerState s = access::GetLayerState(*animator_, layer);
    out.stateHash = s.stateHash;
    out.normalizedTime = s.normalizedTime;
    out.weight = s.weight;
    return out;
  }
  void PlayState(int layer, std::int32_t stateHash, float normalizedTime) override {
    if (Alive()) access::PlayState(*animator_, layer, stateHash, normalizedTime);
  }
  void SetLayerWeight(int layer, float weight) override {
    if (Alive()) access::SetLayerWeight(*animator_, layer, weight);
  }
  bool HasState(int layer, std::int32_t stateHash) const override {
    return Alive() && access::HasState(*animator_, layer, stateHash);
  }

 private:
  eng::Ref<eng::Component> animator_;
};

OwnerNetworkAnimator::OwnerNetworkAnimator() = default;

// Defined here because destroying the unique_ptr needs the complete Adapter type, which the header
// only declares.
OwnerNetworkAnimator::~OwnerNetworkAnimator() = default;

void OwnerNetworkAnimator::Bind() {
  eng::Component* animator = access::FindAnimator(GetGameObject());
  // The sync lets go of the old target before the adapter is freed; the other way round it would
  // briefly hold a dangling pointer. If no Animator is found, the component simply stays unbound.
  SetTarget(nullptr);
  adapter_.reset();
  if (!animator) return;
  adapter_ = std::make_unique<Adapter>(*animator);
  SetTarget(adapter_.get());
}

// The adapter can outlive its Animator, so having one is not enough to count as bound.
bool OwnerNetworkAnimator::IsBound() const { return adapter_ && adapter_->Alive(); }

void OwnerNetworkAnimator::Awake() { Bind(); }

}  // namespace game
