#pragma once
// Owner-authoritative animator replication. The animator itself lives in engine/anim; this
// layer only needs the small interface below, which the animator (or an adapter around it)
// implements.
//
// OwnerNetworkAnimator samples the owner's animator at every network tick and replicates
// what changed: parameters (float, int, bool by index; a trigger as a counter of how many
// times it fired) and, per layer, the current state (hash) with its normalised time and the
// layer weight. Every other peer applies them: parameters are set, triggers fire once per
// firing, and a layer whose state differs is put into the owner's state at the owner's
// normalised time. Normalised time alone is not resent while the state stays the same (it
// advances on its own); a late joiner gets the time of the last state change.
//
// Triggers must go through OwnerNetworkAnimator::SetTrigger on the owner so that a trigger
// consumed within one tick is not missed.
//
// What the owner writes is checked by the server against the animator it has (the same
// template on every peer): no more parameters and layers than it has, floats finite and of a
// sane size, bools 0 or 1, states the layer has, times finite and weights 0..1. The server's
// copy refuses everything but an empty write while it has no animator bound.
#include <cstdint>
#include <vector>

#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"

namespace eng {

enum class SyncParameterType : std::uint8_t { Float, Int, Bool, Trigger };

struct AnimatorLayerState {
  std::int32_t stateHash = 0;
  float normalizedTime = 0;
  float weight = 1;
};

class IAnimatorSyncTarget {
 public:
  virtual ~IAnimatorSyncTarget() = default;
  virtual int ParameterCount() const = 0;
  virtual SyncParameterType ParameterType(int index) const = 0;
  virtual float GetFloat(int index) const = 0;
  virtual int GetInt(int index) const = 0;
  virtual bool GetBool(int index) const = 0;
  virtual void SetFloat(int index, float value) = 0;
  virtual void SetInt(int index, int value) = 0;
  virtual void SetBool(int index, bool value) = 0;
  virtual void SetTrigger(int index) = 0;
  virtual int LayerCount() const = 0;
  virtual AnimatorLayerState GetLayerState(int layer) const = 0;
  // Plays `stateHash` on `layer` from `normalizedTime`.
  virtual void PlayState(int layer, std::int32_t stateHash, float normalizedTime) = 0;
  virtual void SetLayerWeight(int layer, float weight) = 0;
  // Whether `layer` has the state (the server refuses an owner's write of any other).
  virtual bool HasState(int layer, std::int32_t stateHash) const { return true; }
};

// The replicated form of the parameters: one value per parameter in index order (floats and
// ints raw, bools as 0/1, triggers as their firing count).
struct AnimatorParameters {
  std::vector<std::uint32_t> values;  // float bits, int bits, bool, trigger count
  template <typename S>
  void Serialize(S& s) {
    s.Array(values, 256);
  }
  bool operator==(const AnimatorParameters&) const = default;
};

struct AnimatorLayers {
  std::vector<AnimatorLayerState> layers;
  template <typename S>
  void Serialize(S& s) {
    s.Array(layers, 32);
  }
  bool operator==(const AnimatorLayers& o) const;
};

template <>
struct NetTraits<AnimatorLayerState> {
  static void Write(NetWriter& w, const AnimatorLayerState& v) {
    w(v.stateHash);
    w(v.normalizedTime);
    w(v.weight);
  }
  static void Read(NetReader& r, AnimatorLayerState& v) {
    r(v.stateHash);
    r(v.normalizedTime);
    r(v.weight);
  }
};

class OwnerNetworkAnimator : public NetworkBehaviour {
 public:
  OwnerNetworkAnimator();
  // The server's checks of an owner's write.
  bool AcceptsParameters(const AnimatorParameters& p) const;
  bool AcceptsLayers(const AnimatorLayers& l) const;

  // The animator to sync (not owned; must outlive this component or be cleared).
  void SetTarget(IAnimatorSyncTarget* target);
  IAnimatorSyncTarget* Target() const { return target_; }
  // Owner: fires a trigger locally and replicates it. Elsewhere: refused with a log line.
  void SetTrigger(int index);

  NetworkVariable<AnimatorParameters> NV_Parameters{this, {}, NetworkReadPermission::Everyone,
                                                    NetworkWritePermission::Owner, NetworkSendMode::LatestPerTick};
  NetworkVariable<AnimatorLayers> NV_Layers{this, {}, NetworkReadPermission::Everyone,
                                            NetworkWritePermission::Owner, NetworkSendMode::LatestPerTick};

  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  void OnGainedOwnership() override;

 private:
  void Sample();  // owner, each network tick
  void ApplyParameters(const AnimatorParameters& p);
  void ApplyLayers(const AnimatorLayers& l);

  IAnimatorSyncTarget* target_ = nullptr;
  std::vector<std::uint32_t> triggerCounts_;  // owner: fired so far, per parameter
  std::vector<std::uint32_t> appliedTriggers_;  // others: firings already applied
  ListenerId tickListener_ = 0, paramsListener_ = 0, layersListener_ = 0;
};

}  // namespace eng
