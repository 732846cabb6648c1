#pragma once
// What components and code plug into an Animator: receivers of animation events, of root
// motion and of the IK pass, and behaviours attached to states.
//
// Receivers are interfaces a component implements beside Component:
//   class DoorOpener : public eng::Component, public eng::AnimationEventReceiver { ... };
// The Animator calls every enabled component on its own object that implements one.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AnimatorPlayer.h"

namespace eng {

class Animator;

// An event crossed by a playing clip, as handlers receive it (a copy: handlers may swap
// controllers and clips while events are handed out).
struct AnimationEventInfo {
  AnimationEvent event;
  std::string clipName;
  AnimatorStateInfo state;  // the state playing the clip, at the moment of the event
  int layer = 0;

  const std::string& FunctionName() const { return event.functionName; }
  const std::string& StringParameter() const { return event.stringParameter; }
  float FloatParameter() const { return event.floatParameter; }
  int IntParameter() const { return event.intParameter; }
};

// Receives every animation event of its object's Animator; it looks at FunctionName() and
// handles the ones it knows (OpenDoor, SpawnWeaponVisual, ...).
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual void OnAnimationEvent(Animator& animator, const AnimationEventInfo& e) = 0;
};

// With one of these on the object, root motion goes to it instead of moving the Transform
// (whatever applyRootMotion says); it reads DeltaPosition()/DeltaRotation().
class AnimatorMoveReceiver {
 public:
  virtual ~AnimatorMoveReceiver() = default;
  virtual void OnAnimatorMove(Animator& animator) = 0;
};

// Called once per layer with the IK pass on, after the pose is written and before the IK
// goals are solved: set goals, look-at and bone overrides here.
class AnimatorIKReceiver {
 public:
  virtual ~AnimatorIKReceiver() = default;
  virtual void OnAnimatorIK(Animator& animator, int layer) = 0;
};

// Code attached to a state; one instance per state per Animator.
class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layer) {}
  // Every update of the animator while the state plays (not the update it was entered in).
  virtual void OnStateUpdate(Animator& animator, const AnimatorStateInfo& state, int layer) {}
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layer) {}
};

// Factories of behaviour types named by content ("behaviours": ["KeepOnEndAnimation"]).
// One registry per runtime: StateBehaviourRegistry::Of(runtime).Register(...).
class StateBehaviourRegistry {
 public:
  using Factory = std::function<std::unique_ptr<StateMachineBehaviour>()>;

  void Register(std::string typeName, Factory factory) { factories_[std::move(typeName)] = std::move(factory); }
  template <typename T>
  void Register(std::string typeName) {
    Register(std::move(typeName), [] { return std::make_unique<T>(); });
  }
  bool Has(std::string_view typeName) const { return factories_.find(std::string(typeName)) != factories_.end(); }
  // Null for an unknown type.
  std::unique_ptr<StateMachineBehaviour> Create(std::string_view typeName) const {
    auto it = factories_.find(std::string(typeName));
    return it == factories_.end() || !it->second ? nullptr : it->second();
  }

 private:
  std::unordered_map<std::string, Factory> factories_;
};

}  // namespace eng
