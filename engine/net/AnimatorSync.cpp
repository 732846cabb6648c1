/*
 * Mirrors an animator from its owner to the other copies of a networked object. On the network
 * tick the owner reads its target into NV_Parameters and NV_Layers, and a value change makes the
 * other copies write it into their own targets. Triggers travel as running counts, so a receiver
 * finds the firings it missed by comparing a count with the one it last applied. A target can be
 * set before or after the spawn, and without one nothing is sampled or applied.
 */
#include "engine/net/AnimatorSync.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/net/NetworkManager.h"

namespace eng {

bool AnimatorLayers::operator==(const AnimatorLayers& o) const {
  // Only a state change or a weight change is news; the time runs on by itself.
  if (layers.size() != o.layers.size()) return false;
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].stateHash != o.layers[i].stateHash || layers[i].weight != o.layers[i].weight) return false;
  return true;
}

namespace {
// Larger than any blend value or speed an animator is fed; normalised times of looping states
// grow with the time spent in them.
constexpr float kMaxFloatParameter = 1e6f;
constexpr float kMaxNormalizedTime = 1e7f;
}  // namespace

OwnerNetworkAnimator::OwnerNetworkAnimator() {
  // Both checks read target_ when they run, so what they accept changes once SetTarget has been
  // called.
  NV_Parameters.Validate([this](const AnimatorParameters& p) { return AcceptsParameters(p); });
  NV_Layers.Validate([this](const AnimatorLayers& l) { return AcceptsLayers(l); });
}

bool OwnerNetworkAnimator::AcceptsParameters(const AnimatorParameters& p) const {
  if (!target_) return p.values.empty();
  // The max keeps a negative count from turning into a huge unsigned limit that would let any
  // length through.
  if (p.values.size() > static_cast<std::size_t>(std::max(0, target_->ParameterCount()))) return false;
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    const std::uint32_t v = p.values[i];
    switch (target_->ParameterType(static_cast<int>(i))) {
      case SyncParameterType::Float: {
        // The value arrives as raw bits, which may also spell a NaN or an infinity.
        const float f = std::bit_cast<float>(v);
        if (!std::isfinite(f) || std::fabs(f) > kMaxFloatParameter) return false;
        break;
      }
      case SyncParameterType::Bool:
        if (v > 1) return false;
        break;
      case SyncParameterType::Int:      // any int may drive a condition
      case SyncParameterType::Trigger:  // a count; receivers fire at most a few per change
        break;
    }
  }
  return true;
}

bool OwnerNetworkAnimator::AcceptsLayers(const AnimatorLayers& l) const {
  if (!target_) return l.layers.empty();
  if (l.layers.size() > static_cast<std::size_t>(std::max(0, target_->LayerCount()))) return false;
  for (std::size_t i = 0; i < l.layers.size(); ++i) {
    const AnimatorLayerState& s = l.layers[i];
    if (!std::isfinite(s.normalizedTime) || s.normalizedTime < -1 || s.normalizedTime > kMaxNormalizedTime) return false;
    if (!std::isfinite(s.weight) || s.weight < 0 || s.weight > 1) return false;
    // Hash 0 passes without a lookup; any other must be a state the target has on that same layer.
    if (s.stateHash != 0 && !target_->HasState(static_cast<int>(i), s.stateHash)) return false;
  }
  return true;
}

void OwnerNetworkAnimator::SetTarget(IAnimatorSyncTarget* target) {
  target_ = target;
  // A target that comes after the spawn has missed earlier changes, so it catches up from the
  // current values. Trigger counts that rose since the spawn fire now, because ApplyParameters
  // leaves appliedTriggers_ alone while there is no target.
  if (target_ && IsSpawned() && !IsOwner()) {
    ApplyParameters(NV_Parameters.Value());
    ApplyLayers(NV_Layers.Value());
  }
}

void OwnerNetworkAnimator::SetTrigger(int index) {
  if (!target_ || index < 0 || index >= target_->ParameterCount()) return;
  if (IsSpawned() && !IsOwner()) {
    Log::Error("network: animator trigger {} on '{}' refused: only the owner drives the animator", index,
               GetGameObject().Name());
    return;
  }
  if (triggerCounts_.size() < static_cast<std::size_t>(target_->ParameterCount()))
    triggerCounts_.resize(static_cast<std::size_t>(target_->ParameterCount()), 0);
  // The firing takes effect locally at once, while Sample publishes the total, so two firings
  // between ticks reach the others as a count two higher.
  ++triggerCounts_[static_cast<std::size_t>(index)];
  target_->SetTrigger(index);
}

void OwnerNetworkAnimator::OnNetworkSpawn() {
  // Owner or not, a copy registers here and Sample returns at once for non-owners, so a change of
  // owner needs no new registration.
  if (NetworkManager* m = GetNetworkManager()) tickListener_ = m->OnNetworkTick.Add([this] { Sample(); });
  paramsListener_ = NV_Parameters.OnValueChanged.Add([this](const AnimatorParameters&, const AnimatorParameters& p) {
    if (!IsOwner()) ApplyParameters(p);
  });
  layersListener_ = NV_Layers.OnValueChanged.Add([this](const AnimatorLayers&, const AnimatorLayers& l) {
    if (!IsOwner()) ApplyLayers(l);
  });
  // Remote copies start in the owner's current state; the firings so far are history.
  appliedTriggers_ = NV_Parameters.Value().values;
  // appliedTriggers_ has to be filled before this: with a count of 7 against an empty list,
  // ApplyParameters would fire the trigger four times.
  if (target_ && !IsOwner()) {
    ApplyParameters(NV_Parameters.Value());
    ApplyLayers(NV_Layers.Value());
  }
}

void OwnerNetworkAnimator::OnNetworkDespawn() {
  if (NetworkManager* m = GetNetworkManager()) m->OnNetworkTick.Remove(tickListener_);
  NV_Parameters.OnValueChanged.Remove(paramsListener_);
  NV_Layers.OnValueChanged.Remove(layersListener_);
  tickListener_ = paramsListener_ = layersListener_ = 0;
}

void OwnerNetworkAnimator::OnGainedOwnership() {
  // Carry on counting from what everyone has seen, so no old firing replays.
  triggerCounts_.clear();
  const auto& v = NV_Parameters.Value().values;
  if (!target_) return;
  for (int i = 0; i < target_->ParameterCount() && static_cast<std::size_t>(i) < v.size(); ++i)
    if (target_->ParameterType(i) == SyncParameterType::Trigger) {
      // With 5 already published, the next firing sends 6 and receivers fire once. A restart from
      // 0 would look like a change to them and fire up to four times.
      triggerCounts_.resize(static_cast<std::size_t>(i) + 1, 0);
      triggerCounts_[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)];
    }
}

void OwnerNetworkAnimator::Sample() {
  if (!target_ || !IsOwner()) return;
  AnimatorParameters p;
  // Parameters from index 256 on are not sent, and neither are layers from 32 on below.
  const int n = std::min(target_->ParameterCount(), 256);
  p.values.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::uint32_t& out = p.values[static_cast<std::size_t>(i)];
    switch (target_->ParameterType(i)) {
      case SyncParameterType::Float:
        out = std::bit_cast<std::uint32_t>(target_->GetFloat(i));
        break;
      case SyncParameterType::Int:
        out = static_cast<std::uint32_t>(target_->GetInt(i));
        break;
      case SyncParameterType::Bool:
        out = target_->GetBool(i) ? 1 : 0;
        break;
      case SyncParameterType::Trigger:
        out = static_cast<std::size_t>(i) < triggerCounts_.size() ? triggerCounts_[static_cast<std::size_t>(i)] : 0;
        break;
    }
  }
  NV_Parameters = p;
  AnimatorLayers l;
  const int layers = std::min(target_->LayerCount(), 32);
  for (int i = 0; i < layers; ++i) l.layers.push_back(target_->GetLayerState(i));
  NV_Layers = l;
}

void OwnerNetworkAnimator::ApplyParameters(const AnimatorParameters& p) {
  if (!target_) return;
  const int n = std::min<int>(target_->ParameterCount(), static_cast<int>(p.values.size()));
  if (appliedTriggers_.size() < p.values.size()) appliedTriggers_.resize(p.values.size(), 0);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t v = p.values[static_cast<std::size_t>(i)];
    switch (target_->ParameterType(i)) {
      case SyncParameterType::Float:
        target_->SetFloat(i, std::bit_cast<float>(v));
        break;
      case SyncParameterType::Int:
        target_->SetInt(i, static_cast<int>(v));
        break;
      case SyncParameterType::Bool:
        target_->SetBool(i, v != 0);
        break;
      case SyncParameterType::Trigger: {
        std::uint32_t& seen = appliedTriggers_[static_cast<std::size_t>(i)];
        // Fire once per new firing, but never a storm from a forged count.
        for (std::uint32_t k = 0; seen != v && k < 4; ++k, ++seen) target_->SetTrigger(i);
        // A count going from 5 to 7 fires twice; from 5 to 105 it fires four times and this line
        // drops the rest, so the next change starts from 105. Testing for inequality lets the
        // count wrap past its maximum.
        seen = v;
        break;
      }
    }
  }
}

void OwnerNetworkAnimator::ApplyLayers(const AnimatorLayers& l) {
  if (!target_) return;
  const int n = std::min<int>(target_->LayerCount(), static_cast<int>(l.layers.size()));
  for (int i = 0; i < n; ++i) {
    const AnimatorLayerState& want = l.layers[static_cast<std::size_t>(i)];
    if (!std::isfinite(want.normalizedTime) || !std::isfinite(want.weight)) continue;
    const AnimatorLayerState have = target_->GetLayerState(i);
    // The time is used only to enter a different state; a layer already in the right one keeps its
    // own clock, so small time differences cause no jumps.
    if (have.stateHash != want.stateHash) target_->PlayState(i, want.stateHash, want.normalizedTime);
    if (have.weight != want.weight) target_->SetLayerWeight(i, want.weight);
  }
}

}  // namespace eng
