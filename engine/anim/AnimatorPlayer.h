#pragma once
// The playback of a runtime controller, free of scene objects: parameter values, the state
// (and the transition) each layer is in, state times, exit times and triggers, events
// crossed, and the root motion of each step. The Animator component wraps one of these and
// adds bones, hooks and IK; tests and tools can drive it directly.
//
// Each Step(dt), per layer in index order: the current state (and the destination of a
// running transition) advance by dt x state speed x speed parameter / motion length; events
// crossed are queued; root motion is accumulated; a transition that has run its duration
// completes (the source exits); otherwise, when no transition runs, Any State transitions
// and then the current state's own are checked in their order and the first that holds
// starts (its triggers are consumed). Transitions are not interrupted.
//
// Normalised time is not wrapped: it is 2.3 after 2.3 loops, and a state that does not loop
// goes on past 1 while holding its last frame.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"

namespace eng {

struct AnimatorStateInfo {
  bool valid = false;
  int layer = -1;
  int stateIndex = -1;
  std::string name, tag;
  std::string layerName;
  int nameHash = 0, fullPathHash = 0, tagHash = 0;
  float length = 0;  // seconds the state lasts at its own speed (state speed x multiplier)
  float normalizedTime = 0;
  float speed = 1;            // the state's speed
  float speedMultiplier = 1;  // its speed parameter's value (1 without one)
  bool loop = false;

  // True for the state's name or its full path "Layer.State".
  bool IsName(std::string_view n) const { return valid && (n == name || n == layerName + "." + name); }
  bool IsTag(std::string_view t) const { return valid && t == tag; }
};

struct AnimatorTransitionInfo {
  bool valid = false;
  float normalizedTime = 0;  // progress 0..1
  float duration = 0;        // seconds
};

// What happened during a call, for the Animator to pass on (state behaviours, events).
struct AnimatorNotification {
  enum class Kind { StateEnter, StateUpdate, StateExit, Event };
  Kind kind = Kind::StateUpdate;
  int layer = 0;
  int state = 0;
  double normalizedTime = 0;
  const AnimationClip* clip = nullptr;     // Event
  const AnimationEvent* event = nullptr;  // Event
};

// One clip contributing to a layer's pose: sample it at `time` seconds with `weight`.
struct AnimatorPoseLeaf {
  const AnimationClip* clip = nullptr;
  float time = 0;
  float weight = 0;
};

class AnimatorPlayer {
 public:
  // Passed as a normalised time: start a new state at 0, keep the time of one already playing.
  static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

  AnimatorPlayer() = default;

  // Installs a controller. With `keepState` and the same graph as before (an override of the
  // same controller, say) states, times, parameters and weights carry on with the new clips;
  // otherwise everything starts from the controller's defaults. Null clears.
  void SetController(std::shared_ptr<const RuntimeAnimatorController> controller, bool keepState = true);
  const std::shared_ptr<const RuntimeAnimatorController>& Controller() const { return controller_; }
  bool HasController() const { return controller_ != nullptr; }
  // Back to the default state of every layer at time 0, default parameters and weights.
  void Reset();

  // ---- Parameters (index from FindParameter); false when the index or type is wrong. ----
  int FindParameter(std::string_view name) const;
  int FindParameterByHash(int hash) const;
  int ParameterCount() const { return static_cast<int>(values_.size()); }
  const AnimatorParameter* Parameter(int index) const;
  bool SetFloat(int index, float v);
  bool SetInteger(int index, int v);
  bool SetBool(int index, bool v);  // also sets or clears a trigger
  bool SetTrigger(int index);
  bool ResetTrigger(int index);
  float GetFloat(int index) const;
  int GetInteger(int index) const;
  bool GetBool(int index) const;  // bools and triggers

  // ---- Layers -----------------------------------------------------------------------------
  int LayerCount() const { return static_cast<int>(layers_.size()); }
  int FindLayer(std::string_view name) const;
  void SetLayerWeight(int layer, float weight);  // clamped to 0..1
  float GetLayerWeight(int layer) const;
  // The first layer holding a state of this name or hash, or -1.
  int FindLayerOfState(int stateHash) const;
  int FindState(int layer, int stateHash) const;

  // ---- Playing ----------------------------------------------------------------------------
  // Jumps to a state at a normalised time (kKeepTime: 0, or the current time when it is the
  // state playing). Playing the state already current only moves its time: it neither exits
  // nor re-enters, and skipped events do not fire. A running transition is dropped.
  void Play(int layer, int state, float normalizedTime = kKeepTime);
  // Starts a transition to `state` lasting `duration` seconds (or, not fixed, lengths of the
  // current state), the destination starting at normalised `offset`. A transition already
  // running completes at once first.
  void CrossFade(int layer, int state, float duration, bool fixedDuration, float offset = 0);

  void Step(float dt);

  // ---- State ------------------------------------------------------------------------------
  AnimatorStateInfo CurrentStateInfo(int layer) const;
  AnimatorStateInfo NextStateInfo(int layer) const;
  AnimatorTransitionInfo TransitionInfo(int layer) const;
  bool IsInTransition(int layer) const;
  AnimatorStateInfo StateInfo(int layer, int state, double normalizedTime) const;

  // Root motion of the last Step, in the character's frame: metres and Euler degrees.
  Vec3 RootDeltaPosition() const { return rootDelta_; }
  Vec3 RootDeltaEuler() const { return rootDeltaEuler_; }

  // The clips a layer's pose is made of right now (current state, and the destination of a
  // transition, weighted by its progress), with times to sample. Cleared and refilled.
  void LayerPoseLeaves(int layer, std::vector<AnimatorPoseLeaf>& out) const;
  // The clip in a slot with overrides applied.
  const AnimationClip* Clip(int slot) const;
  // Changes whenever the clips behind the slots change (a new controller or override).
  std::uint64_t ClipTableSerial() const { return clipSerial_; }

  // Notifications gathered since the last Take (state enter/update/exit only while
  // `SetStateCallbacks(true)`; events always).
  void SetStateCallbacks(bool on) { stateCallbacks_ = on; }
  std::vector<AnimatorNotification>& Notifications() { return notes_; }

 private:
  struct Instance {
    int state = -1;
    double time = 0;  // normalised
    std::uint64_t serial = 0;
    bool fresh = true;  // not yet stepped since it was entered
  };
  struct LayerRuntime {
    Instance current, next;
    bool inTransition = false;
    float elapsed = 0, duration = 0;
    float weight = 1;
  };
  struct ParamValue {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct Leaf {
    const AnimationClip* clip;
    float weight;
  };

  void RefreshClips() const;
  const AnimatorController* Graph() const { return controller_ ? &controller_->Graph() : nullptr; }
  const AnimatorState& StateOf(int layer, int state) const;
  // Flattens a motion into weighted clips; returns its length in seconds at speed 1.
  float Flatten(const Motion& m, float weight, std::vector<Leaf>* out, int depth = 0) const;
  float MotionLength(const Motion& m) const;
  float StateSpeed(const AnimatorState& s) const;
  bool StateLoops(const AnimatorState& s, const AnimationClip* clip) const;
  float StateLengthSeconds(int layer, int state) const;
  void Enter(int layer, Instance& inst, int state, double time);
  void Note(AnimatorNotification::Kind kind, int layer, const Instance& inst);
  // Advances one instance; adds its root motion (weighted) and queues its events.
  void Advance(int layer, Instance& inst, float dt, float weight, double& n0, Vec3& dp, Vec3& de, float& rootWeight);
  bool ConditionsHold(const AnimatorTransition& t) const;
  bool ExitTimeReached(const AnimatorTransition& t, double n0, double n1) const;
  void StartTransition(int layer, const AnimatorTransition& t);
  void BeginCrossFade(int layer, int state, float durationSeconds, double offset);

  std::shared_ptr<const RuntimeAnimatorController> controller_;
  std::vector<LayerRuntime> layers_;
  std::vector<ParamValue> values_;
  mutable std::vector<const AnimationClip*> clips_;
  mutable std::uint64_t revision_ = 0;
  mutable std::uint64_t clipSerial_ = 0;
  mutable std::vector<Leaf> leaves_;
  mutable std::vector<Leaf> lengthLeaves_;
  mutable std::vector<std::vector<float>> weightStack_ = std::vector<std::vector<float>>(10);
  struct WeightKey {
    const BlendTree* tree = nullptr;
    float x = 0, y = 0;
  };
  mutable std::vector<WeightKey> weightKeys_ = std::vector<WeightKey>(10);
  std::vector<AnimatorNotification> notes_;
  std::uint64_t nextSerial_ = 1;
  bool stateCallbacks_ = false;
  Vec3 rootDelta_, rootDeltaEuler_;
};

}  // namespace eng
