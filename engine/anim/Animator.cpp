/*
 * Drives a controller's player and carries its results to the game object. Evaluate steps the
 * player, sends out the queued state callbacks and animation events, applies root motion, then
 * writes the pose to the bone transforms and runs IK on top of it. User code is called in the
 * middle of this and may play states, add or remove handlers or replace the controller, so the
 * loops work on copies, indices and a controller serial. Bones are bound by name to numbered
 * slots, and that binding is redone when the controller or the player's clip table changes.
 */
#include "engine/anim/Animator.h"

#include <cmath>

#include "engine/anim/IKSolvers.h"
#include "engine/anim/Skeleton.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {

namespace {

// Runs a hook and logs what it throws: a failing behaviour or handler never stops the game.
template <typename Fn>
void Guarded(const char* what, Fn&& fn) {
  // The exception ends here, so the remaining behaviours, handlers and receivers still get their
  // turn.
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error("{} threw: {}", what, e.what());
  } catch (...) {
    Log::Error("{} threw an unknown exception", what);
  }
}

const char* TypeWord(AnimatorParameterType t) { return AnimatorParameterTypeName(t); }

}  // namespace

// ---- Controller -----------------------------------------------------------------------------

void Animator::SetRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller) {
  // Callbacks of the old controller's states go out before its graph goes away.
  DispatchNotifications();
  // The graphs are compared by address. Controllers that return the same graph object keep the
  // existing behaviour objects, along with whatever state those hold.
  const bool sameGraph =
      player_.HasController() && controller && &player_.Controller()->Graph() == &controller->Graph();
  std::shared_ptr<const RuntimeAnimatorController> keepAlive = player_.Controller();
  // A dispatch loop further up the call stack compares this number and stops handing out
  // notifications of the old controller.
  ++controllerSerial_;
  if (!controller) {
    player_.SetController(nullptr);
    contentBehaviours_.clear();
    behaviourTable_.clear();
    bound_ = false;
    return;
  }
  // Behaviours exist before the player enters the default states, so they see those entries.
  if (!sameGraph) {
    const AnimatorController& g = controller->Graph();
    contentBehaviours_.assign(g.layers.size(), {});
    const StateBehaviourRegistry* registry = &GetRuntime().Static<StateBehaviourRegistry>();
    for (size_t li = 0; li < g.layers.size(); ++li) {
      contentBehaviours_[li].resize(g.layers[li].states.size());
      for (size_t si = 0; si < g.layers[li].states.size(); ++si)
        for (const std::string& type : g.layers[li].states[si].behaviours) {
          std::unique_ptr<StateMachineBehaviour> b = registry ? registry->Create(type) : nullptr;
          // An unregistered type is logged once per type on this Animator, and the state then
          // plays without that behaviour.
          if (!b) {
            ReportOnce("behaviour:" + type, "Animator on '" + GetGameObject().Name() + "': no behaviour type '" + type +
                                                "' is registered (state '" + g.layers[li].states[si].name + "')");
            continue;
          }
          contentBehaviours_[li][si].push_back(std::move(b));
        }
    }
  }
  // Behaviours attached through AddStateBehaviour are matched by layer and state name, so they
  // carry over to the new controller wherever it has a state of that name.
  RebuildBehaviourTableFor(controller->Graph());
  player_.SetController(std::move(controller), true);
  // The next WritePose binds the bones again, since the new clips and masks may name other bones.
  bound_ = false;
}

// Builds the table of raw pointers, indexed by layer and state, that dispatching reads.
// contentBehaviours_ and addedBehaviours_ own the objects, so the table has to be rebuilt whenever
// either of them changes. Within a state the behaviours from the content come first, then the
// added ones in the order they were attached.
void Animator::RebuildBehaviourTableFor(const AnimatorController& g) {
  behaviourTable_.assign(g.layers.size(), {});
  bool any = false;
  for (size_t li = 0; li < g.layers.size(); ++li) {
    behaviourTable_[li].resize(g.layers[li].states.size());
    for (size_t si = 0; si < g.layers[li].states.size(); ++si) {
      auto& list = behaviourTable_[li][si];
      if (li < contentBehaviours_.size() && si < contentBehaviours_[li].size())
        for (auto& b : contentBehaviours_[li][si]) list.push_back(b.get());
      for (auto& a : addedBehaviours_)
        if (a.layer == static_cast<int>(li) && a.state == g.layers[li].states[si].name) list.push_back(a.behaviour.get());
      any = any || !list.empty();
    }
  }
  // The player is told whether at least one state has a behaviour to call.
  player_.SetStateCallbacks(any);
}

StateMachineBehaviour* Animator::AddStateBehaviour(int layer, std::string_view state,
                                                  std::unique_ptr<StateMachineBehaviour> b) {
  // Without a controller there is no state to attach to, so the behaviour is destroyed and null is
  // returned.
  if (!b || !player_.HasController()) return nullptr;
  if (player_.FindState(layer, StringToHash(state)) < 0) {
    Log::Error("Animator on '{}': no state '{}' on layer {} to attach a behaviour to", GetGameObject().Name(), state,
               layer);
    return nullptr;
  }
  // The Animator takes ownership; the pointer returned below is for access and must not be deleted
  // by the caller.
  std::shared_ptr<StateMachineBehaviour> shared(std::move(b));
  addedBehaviours_.push_back({layer, std::string(state), shared});
  RebuildBehaviourTableFor(player_.Controller()->Graph());
  return shared.get();
}

std::vector<StateMachineBehaviour*> Animator::GetStateBehaviours(int layer, std::string_view state) const {
  const int s = player_.FindState(layer, StringToHash(state));
  // An unknown state gives an empty list. Otherwise the caller gets a copy of the list, with
  // pointers that the Animator still owns.
  if (s < 0 || layer >= static_cast<int>(behaviourTable_.size())) return {};
  return behaviourTable_[static_cast<size_t>(layer)][static_cast<size_t>(s)];
}

ListenerId Animator::AddEventHandler(const std::string& functionName, EventHandler handler) {
  const ListenerId id = ++lastHandlerId_;
  handlers_.push_back({id, functionName, std::move(handler)});
  return id;
}

void Animator::RemoveEventHandler(ListenerId id) {
  // During a dispatch the entry is only blanked, because DispatchEvent is walking handlers_ by
  // index and erasing would shift the later ones. Id 0 marks it as removed, and
  // DispatchNotifications erases it when it finishes.
  for (auto& h : handlers_)
    if (h.id == id) {
      h.id = 0;
      h.fn = nullptr;
    }
  if (dispatchDepth_ == 0) std::erase_if(handlers_, [](const HandlerEntry& h) { return h.id == 0; });
}

// ---- Parameters -----------------------------------------------------------------------------

void Animator::ReportOnce(const std::string& key, const std::string& message) const {
  // insert reports whether the key is new, so a mistake repeated in each frame is logged once per
  // Animator.
  if (reported_.insert(key).second) Log::Error(message);
}

// Finds a parameter and checks its type. On an unknown name or a wrong type it logs once and
// returns -1, which the setters and getters below pass straight on to the player.
int Animator::ParamIndex(std::string_view name, AnimatorParameterType type, const char* what) const {
  const int index = player_.FindParameter(name);
  if (index < 0) {
    ReportOnce("param:" + std::string(name),
               "Animator on '" + GetGameObject().Name() + "': " + what + " of unknown parameter '" + std::string(name) + "'");
    return -1;
  }
  const AnimatorParameterType actual = player_.Parameter(index)->type;
  // SetBool and GetBool also work on a Trigger. The reverse does not hold: SetTrigger on a Bool
  // parameter is refused.
  const bool ok = actual == type || (type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger);
  if (!ok) {
    // The key holds the parameter but not the call, so after a wrong SetInteger on "Speed" a wrong
    // GetBool on "Speed" stays silent.
    ReportOnce("type:" + std::string(name), "Animator on '" + GetGameObject().Name() + "': " + what + " of parameter '" +
                                                std::string(name) + "', which is a " + TypeWord(actual));
    return -1;
  }
  return index;
}

int Animator::ParamIndexById(int id, AnimatorParameterType type, const char* what) const {
  const int index = player_.FindParameterByHash(id);
  if (index < 0) {
    ReportOnce("paramid:" + std::to_string(id),
               "Animator on '" + GetGameObject().Name() + "': " + what + " of unknown parameter id " + std::to_string(id));
    return -1;
  }
  // Going on by name reuses the type check and lets its message show the readable name instead of
  // the id.
  return ParamIndex(player_.Parameter(index)->name, type, what);
}

void Animator::SetFloat(std::string_view name, float v) { player_.SetFloat(ParamIndex(name, AnimatorParameterType::Float, "SetFloat"), v); }
void Animator::SetFloat(int id, float v) { player_.SetFloat(ParamIndexById(id, AnimatorParameterType::Float, "SetFloat"), v); }
float Animator::GetFloat(std::string_view name) const { return player_.GetFloat(ParamIndex(name, AnimatorParameterType::Float, "GetFloat")); }
float Animator::GetFloat(int id) const { return player_.GetFloat(ParamIndexById(id, AnimatorParameterType::Float, "GetFloat")); }
void Animator::SetInteger(std::string_view name, int v) { player_.SetInteger(ParamIndex(name, AnimatorParameterType::Int, "SetInteger"), v); }
void Animator::SetInteger(int id, int v) { player_.SetInteger(ParamIndexById(id, AnimatorParameterType::Int, "SetInteger"), v); }
int Animator::GetInteger(std::string_view name) const { return player_.GetInteger(ParamIndex(name, AnimatorParameterType::Int, "GetInteger")); }
int Animator::GetInteger(int id) const { return player_.GetInteger(ParamIndexById(id, AnimatorParameterType::Int, "GetInteger")); }
void Animator::SetBool(std::string_view name, bool v) { player_.SetBool(ParamIndex(name, AnimatorParameterType::Bool, "SetBool"), v); }
void Animator::SetBool(int id, bool v) { player_.SetBool(ParamIndexById(id, AnimatorParameterType::Bool, "SetBool"), v); }
bool Animator::GetBool(std::string_view name) const { return player_.GetBool(ParamIndex(name, AnimatorParameterType::Bool, "GetBool")); }
bool Animator::GetBool(int id) const { return player_.GetBool(ParamIndexById(id, AnimatorParameterType::Bool, "GetBool")); }
void Animator::SetTrigger(std::string_view name) { player_.SetTrigger(ParamIndex(name, AnimatorParameterType::Trigger, "SetTrigger")); }
void Animator::SetTrigger(int id) { player_.SetTrigger(ParamIndexById(id, AnimatorParameterType::Trigger, "SetTrigger")); }
void Animator::ResetTrigger(std::string_view name) { player_.ResetTrigger(ParamIndex(name, AnimatorParameterType::Trigger, "ResetTrigger")); }
void Animator::ResetTrigger(int id) { player_.ResetTrigger(ParamIndexById(id, AnimatorParameterType::Trigger, "ResetTrigger")); }

// ---- Layers and states ----------------------------------------------------------------------

std::string Animator::GetLayerName(int layer) const {
  // A layer out of range gives an empty name without a log entry, unlike SetLayerWeight.
  if (!player_.HasController() || layer < 0 || layer >= LayerCount()) return {};
  return player_.Controller()->Graph().layers[static_cast<size_t>(layer)].name;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= LayerCount()) {
    ReportOnce("layer:" + std::to_string(layer),
               "Animator on '" + GetGameObject().Name() + "': SetLayerWeight of missing layer " + std::to_string(layer));
    return;
  }
  player_.SetLayerWeight(layer, weight);
}

// Turns a state hash and a requested layer into a layer and a state index. On failure both are -1,
// even if the requested layer exists, so callers need to test just the returned layer.
int Animator::ResolveLayer(int stateHash, int layer, int& state, const char* what, std::string_view name) const {
  state = -1;
  if (!player_.HasController()) {
    ReportOnce("nocontroller", "Animator on '" + GetGameObject().Name() + "': " + what + " without a controller");
    return -1;
  }
  // A negative layer means that the player picks a layer holding the state. If there is none, the
  // state check below catches it.
  const int l = layer < 0 ? player_.FindLayerOfState(stateHash) : layer;
  state = player_.FindState(l, stateHash);
  if (state < 0) {
    const std::string label = name.empty() ? "id " + std::to_string(stateHash) : "'" + std::string(name) + "'";
    // The key uses the layer as requested, so a miss on any layer and a miss on layer 0 are
    // reported separately.
    ReportOnce(std::string(what) + ":" + std::to_string(stateHash) + ":" + std::to_string(layer),
               "Animator on '" + GetGameObject().Name() + "': " + what + " found no state " + label +
                   (layer < 0 ? std::string(" on any layer") : " on layer " + std::to_string(layer)));
    return -1;
  }
  return l;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  int s = -1;
  const int l = ResolveLayer(StringToHash(state), layer, s, "Play", state);
  if (l >= 0) player_.Play(l, s, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
  int s = -1;
  // The empty name makes ResolveLayer show the numeric id in its message.
  const int l = ResolveLayer(stateHash, layer, s, "Play", {});
  if (l >= 0) player_.Play(l, s, normalizedTime);
}

void Animator::CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedOffset) {
  int s = -1;
  const int l = ResolveLayer(StringToHash(state), layer, s, "CrossFade", state);
  // With false the duration is normalised time rather than seconds; CrossFadeInFixedTime passes
  // true for seconds.
  if (l >= 0) player_.CrossFade(l, s, normalizedDuration, false, normalizedOffset);
}

void Animator::CrossFade(int stateHash, float normalizedDuration, int layer, float normalizedOffset) {
  int s = -1;
  const int l = ResolveLayer(stateHash, layer, s, "CrossFade", {});
  if (l >= 0) player_.CrossFade(l, s, normalizedDuration, false, normalizedOffset);
}

void Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer, float normalizedOffset) {
  int s = -1;
  const int l = ResolveLayer(StringToHash(state), layer, s, "CrossFadeInFixedTime", state);
  if (l >= 0) player_.CrossFade(l, s, seconds, true, normalizedOffset);
}

void Animator::CrossFadeInFixedTime(int stateHash, float seconds, int layer, float normalizedOffset) {
  int s = -1;
  const int l = ResolveLayer(stateHash, layer, s, "CrossFadeInFixedTime", {});
  if (l >= 0) player_.CrossFade(l, s, seconds, true, normalizedOffset);
}

// ---- Evaluation -----------------------------------------------------------------------------

void Animator::Update() {
  if (!player_.HasController()) return;
  const Clock& clock = GetRuntime().Time();
  // Modes other than Normal use the clock's unscaled step, so the game's time scale does not
  // affect them.
  Evaluate(updateMode_ == AnimatorUpdateMode::Normal ? clock.DeltaTime() : clock.UnscaledDeltaTime());
}

void Animator::Evaluate(float dt) {
  // A callback that calls Evaluate would step the player in the middle of its own update, so the
  // nested call is logged once and ignored.
  if (evaluating_) {
    ReportOnce("nested", "Animator on '" + GetGameObject().Name() + "': Evaluate called from inside its own evaluation");
    return;
  }
  // An infinite or NaN step is dropped before it can spread into state times and the transform.
  if (!player_.HasController() || !std::isfinite(dt)) return;
  // With CullCompletely an invisible character stands still in time as well: no step, no events
  // and no root motion.
  if (cullingMode_ == AnimatorCullingMode::CullCompletely && !visible_) return;
  evaluating_ = true;
  // The destructor clears the flag on every way out, including the early return below and an
  // exception.
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{evaluating_};
  // The player gets the scaled step, while root motion gets the plain dt to compute velocities per
  // second of the caller's time. With speed_ 2, dt 0.1 and a clip moving 1.5 metres per second at
  // state speed 1, the player advances 0.2 seconds, the character moves 0.3 metres and the
  // velocity is 3.
  player_.Step(dt * speed_);
  DispatchNotifications();
  if (!player_.HasController()) return;  // a handler removed it
  ApplyRootMotionStep(dt);
  // In the remaining modes an invisible character still gets its events and root motion; the pose
  // and IK are what it skips.
  if (cullingMode_ == AnimatorCullingMode::AlwaysAnimate || visible_) {
    WritePose();
    RunIK();
    lastPoseFrame_ = GetRuntime().Time().FrameCount();
  }
}

// Hands out queued notifications in rounds. Whatever the callbacks of one round queue is handled
// in the next, until the queue is empty or the round limit is reached.
void Animator::DispatchNotifications() {
  if (dispatchDepth_ > 0) return;  // the loop below picks up what nested calls queue
  ++dispatchDepth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{dispatchDepth_};
  // Callbacks that keep playing states on each other end here instead of hanging the frame.
  constexpr int kMaxRounds = 32;
  for (int round = 0; round < kMaxRounds && !player_.Notifications().empty(); ++round) {
    dispatching_.clear();
    // Swapping leaves the player an empty queue to fill while this batch is being walked, and
    // reuses the memory of both vectors.
    dispatching_.swap(player_.Notifications());
    // Layer and state numbers in the batch belong to the present graph. If a callback replaces the
    // controller, the serial changes and the rest of the batch is dropped.
    const std::uint64_t serial = controllerSerial_;
    // The controller stays alive until the round ends, even if a callback takes it off the
    // Animator.
    const auto keepAlive = player_.Controller();
    for (size_t i = 0; i < dispatching_.size() && serial == controllerSerial_; ++i) {
      const AnimatorNotification n = dispatching_[i];
      if (n.kind == AnimatorNotification::Kind::Event) {
        DispatchEvent(n);
        continue;
      }
      if (n.layer >= static_cast<int>(behaviourTable_.size())) continue;
      const auto& states = behaviourTable_[static_cast<size_t>(n.layer)];
      if (n.state < 0 || n.state >= static_cast<int>(states.size()) || states[static_cast<size_t>(n.state)].empty()) continue;
      const AnimatorStateInfo info = player_.StateInfo(n.layer, n.state, n.normalizedTime);
      // The list is copied because a callback may call AddStateBehaviour, which rebuilds
      // behaviourTable_ and invalidates the reference to its row.
      const std::vector<StateMachineBehaviour*> list = states[static_cast<size_t>(n.state)];
      for (StateMachineBehaviour* b : list) {
        // Replacing the controller can destroy the behaviours this list points to, so the serial
        // is checked before each call.
        if (serial != controllerSerial_) break;
        switch (n.kind) {
          case AnimatorNotification::Kind::StateEnter: Guarded("OnStateEnter", [&] { b->OnStateEnter(*this, info, n.layer); }); break;
          case AnimatorNotification::Kind::StateUpdate: Guarded("OnStateUpdate", [&] { b->OnStateUpdate(*this, info, n.layer); }); break;
          case AnimatorNotification::Kind::StateExit: Guarded("OnStateExit", [&] { b->OnStateExit(*this, info, n.layer); }); break;
          case AnimatorNotification::Kind::Event: break;
        }
      }
    }
  }
  if (!player_.Notifications().empty()) {
    Log::Error("Animator on '{}': state callbacks kept playing states on each other; {} callbacks dropped",
               GetGameObject().Name(), player_.Notifications().size());
    player_.Notifications().clear();
  }
  // No loop over handlers_ is running any more at this point, so entries blanked during the
  // dispatch can go.
  std::erase_if(handlers_, [](const HandlerEntry& h) { return h.id == 0; });
}

void Animator::DispatchEvent(const AnimatorNotification& n) {
  AnimationEventInfo info;
  // The event is copied into info, so handlers work on data that does not depend on the clip.
  info.event = *n.event;
  info.clipName = n.clip->name;
  info.layer = n.layer;
  info.state = player_.StateInfo(n.layer, n.state, n.normalizedTime);
  bool received = false;
  // Handlers may add others, which can reallocate the vector, so it is walked by index. The size
  // is read again in each pass, so a handler added for the same function still receives this
  // event.
  for (size_t i = 0; i < handlers_.size(); ++i) {
    if (handlers_[i].id == 0 || handlers_[i].name != info.event.functionName) continue;
    received = true;
    EventHandler fn = handlers_[i].fn;  // a copy: the handler may remove itself
    Guarded("animation event handler", [&] { fn(info); });
  }
  // The receivers are looked up now: a handler above may have added or removed components.
  std::vector<AnimationEventReceiver*> receivers;
  // Receivers are gathered before the first one is called, which keeps changes made by their
  // callbacks out of this walk.
  for (const auto& e : eventReceivers_.Get(GetGameObject()))
    if (e.component->IsActiveAndEnabled()) receivers.push_back(e.as);
  for (AnimationEventReceiver* r : receivers) {
    received = true;
    Guarded("OnAnimationEvent", [&] { r->OnAnimationEvent(*this, info); });
  }
  // Keyed by function name: two clips that both send an unhandled "FootStep" lead to one log
  // entry, naming the first clip.
  if (!received)
    ReportOnce("event:" + info.event.functionName, "Animator on '" + GetGameObject().Name() + "': animation event '" +
                                                       info.event.functionName + "' of clip '" + info.clipName +
                                                       "' has no receiver");
}

// Publishes the movement of the last step and then applies it, unless a receiver has taken over.
// The delta and velocity fields are set before OnAnimatorMove runs because receivers read them
// from the Animator.
void Animator::ApplyRootMotionStep(float dt) {
  Transform& t = GetTransform();
  const Quat rotation = t.Rotation();
  // The player's delta is in the character's own frame; rotating it makes it a world offset, so
  // walking along Z follows the direction the character faces.
  deltaPosition_ = rotation * player_.RootDeltaPosition();
  const Vec3 euler = player_.RootDeltaEuler();
  deltaRotation_ = euler == Vec3{} ? Quat::Identity() : Quat::Euler(euler);
  // A zero or negative dt gives zero velocity, which avoids dividing by zero when Evaluate is
  // called with 0.
  velocity_ = dt > 0 ? deltaPosition_ / dt : Vec3{};
  angularVelocity_ = dt > 0 ? euler / dt : Vec3{};
  const bool received = moveReceivers_.ForEachActive(GetGameObject(), [&](AnimatorMoveReceiver& r) {
    Guarded("OnAnimatorMove", [&] { r.OnAnimatorMove(*this); });
  });
  // One active receiver is enough to leave the transform alone, even if its callback does nothing
  // or throws.
  if (received || !applyRootMotion_) return;
  if (deltaPosition_ != Vec3{}) t.SetPosition(t.Position() + deltaPosition_);
  // The delta is multiplied on the right, so the turn is about the character's own axes and not
  // those of the world.
  if (euler != Vec3{}) t.SetRotation(rotation * deltaRotation_);
}

// Writes the pose of the present state without advancing time. It does nothing if a pose was
// already written in this frame, and nothing during an evaluation, which would otherwise be
// entered again from a callback.
void Animator::PoseNow() {
  if (!player_.HasController() || evaluating_) return;
  if (lastPoseFrame_ == GetRuntime().Time().FrameCount()) return;
  WritePose();
  RunIK();
  lastPoseFrame_ = GetRuntime().Time().FrameCount();
}

// Adds the last delta to the present position. Inside OnAnimatorMove, before anything has moved,
// this is where the step would end.
Vec3 Animator::RootPosition() const { return GetTransform().Position() + deltaPosition_; }
Quat Animator::RootRotation() const { return GetTransform().Rotation() * deltaRotation_; }

// ---- Bones ----------------------------------------------------------------------------------

void Animator::Rebind() {
  bound_ = false;
  Bind();
  // Bones go back to the rest pose before the player is reset, so bones that the new pose does not
  // drive lose their old animation too.
  for (int s = 0; s < binding_.BoneCount(); ++s)
    if (Transform* b = boneTransforms_[static_cast<size_t>(s)].Get())
      b->SetLocalPositionAndRotation(binding_.RestPose()[static_cast<size_t>(s)].position,
                                     binding_.RestPose()[static_cast<size_t>(s)].rotation);
  player_.Reset();
}

void Animator::EnsureBound() {
  // The serial of the clip table shows that clips have changed since the last bind; new clips may
  // have curves for bones without a slot.
  if (!bound_ || boundClipSerial_ != player_.ClipTableSerial()) Bind();
}

// Gives each bone a slot, used alike by binding_, boneTransforms_, the sampled pose and the layer
// masks. Skeleton bones come first, then bones named by clip curves; human bones and masks follow,
// as the masks need the finished slot list.
void Animator::Bind() {
  binding_.Clear();
  boneTransforms_.clear();
  humanBones_ = {};
  Transform& root = GetTransform();
  auto add = [&](const std::string& name, Transform* t, const BonePose* rest) {
    // The first entry for a name wins, and a name without a transform gets no slot, so its curves
    // drive nothing.
    if (!t || binding_.FindBone(name) >= 0) return;
    auto it = restByName_.find(name);
    // The rest pose is the skeleton's own, else the one remembered from an earlier bind, else the
    // present local pose. Remembering matters because on a later bind the bone is already
    // animated, and its present pose would be taken for its rest.
    BonePose r = rest ? *rest : (it != restByName_.end() ? it->second : BonePose{t->LocalPosition(), t->LocalRotation()});
    restByName_[name] = r;
    binding_.AddBone(name, r);
    // Added together with the bone in binding_, which keeps both lists at the same slot numbers.
    boneTransforms_.emplace_back(t);
  };
  if (Skeleton* sk = GetComponent<Skeleton>()) {
    const SkeletonDesc& desc = sk->Desc();
    for (int i = 0; i < sk->BoneCount(); ++i) {
      const SkeletonBone& b = desc.bones[static_cast<size_t>(i)];
      const BonePose rest{b.position, b.rotation};
      add(b.name, sk->Bone(i), &rest);
    }
    for (int r = 0; r < kHumanBoneCount; ++r) humanBones_[static_cast<size_t>(r)] = sk->Human(static_cast<HumanBone>(r));
  }
  if (player_.HasController()) {
    const size_t slots = player_.Controller()->Graph().clips.size();
    // Clips are taken from the player and not from the graph; slots without a clip are passed
    // over.
    for (size_t i = 0; i < slots; ++i)
      if (const AnimationClip* clip = player_.Clip(static_cast<int>(i)))
        for (const BoneCurve& curve : clip->bones)
          if (binding_.FindBone(curve.bone) < 0) add(curve.bone, root.FindDeep(curve.bone), nullptr);
  }
  // Human bones that the skeleton did not supply are searched for under their default names.
  for (int r = 0; r < kHumanBoneCount; ++r)
    if (!humanBones_[static_cast<size_t>(r)])
      humanBones_[static_cast<size_t>(r)] = root.FindDeep(DefaultHumanBoneName(static_cast<HumanBone>(r)));
  if (player_.HasController()) {
    const auto& layers = player_.Controller()->Graph().layers;
    for (size_t li = 0; li < layers.size(); ++li) {
      if (!layers[li].hasMask) continue;
      const std::unordered_set<std::string> names(layers[li].maskBones.begin(), layers[li].maskBones.end());
      std::vector<std::uint8_t> mask(static_cast<size_t>(binding_.BoneCount()), 0);
      // A bone is in the mask if it is listed or, with maskRecursive, if an ancestor below the
      // root is. With "spine01" listed, a hand below it meets that name on the way up and gets 1;
      // a leg on another branch reaches the root and gets 0.
      for (int s = 0; s < binding_.BoneCount(); ++s) {
        bool in = names.count(binding_.BoneName(s)) > 0;
        if (!in && layers[li].maskRecursive)
          for (Transform* t = boneTransforms_[static_cast<size_t>(s)].Get(); t && t != &root && !in; t = t->Parent())
            in = names.count(t->GetGameObject().Name()) > 0;
        mask[static_cast<size_t>(s)] = in ? 1 : 0;
      }
      binding_.SetLayerMask(static_cast<int>(li), std::move(mask));
    }
  }
  // Stored for EnsureBound, which binds again when the player's serial no longer matches.
  boundClipSerial_ = player_.ClipTableSerial();
  bound_ = true;
}

Transform* Animator::GetBoneTransform(HumanBone bone) const {
  // Count is the number of bones and would index past the end of humanBones_.
  if (bone == HumanBone::Count) return nullptr;
  if (Transform* t = humanBones_[static_cast<size_t>(bone)].Get()) return t;
  // Before the first bind (or for a bone added since), look it up directly.
  if (Skeleton* sk = GetComponent<Skeleton>())
    if (Transform* t = sk->Human(bone)) return t;
  return GetTransform().FindDeep(DefaultHumanBoneName(bone));
}

Transform* Animator::FindBone(std::string_view name) const {
  // This searches bound slots and does not bind by itself, so a bone that no bind has added yet
  // gives null.
  const int slot = binding_.FindBone(name);
  if (slot >= 0) return boneTransforms_[static_cast<size_t>(slot)].Get();
  return nullptr;
}

void Animator::WritePose() {
  // Binding has to come first, because the sampler fills pose_ by slot.
  EnsureBound();
  sampler_.Sample(player_, binding_, pose_);
  // Slots whose transform is gone are skipped, so the other bones keep moving.
  for (size_t s = 0; s < pose_.size() && s < boneTransforms_.size(); ++s)
    if (Transform* b = boneTransforms_[s].Get()) b->SetLocalPositionAndRotation(pose_[s].position, pose_[s].rotation);
}

// ---- IK -------------------------------------------------------------------------------------

void Animator::SetIKPosition(AvatarIKGoal goal, Vec3 position) { ik_[Index(goal)].position = position; }
void Animator::SetIKRotation(AvatarIKGoal goal, Quat rotation) { ik_[Index(goal)].rotation = rotation.Normalized(); }
// RunIK zeroes the weights before it calls the receivers of each IK layer, so a weight counts only
// when set from inside OnAnimatorIK. Goal positions and rotations are kept.
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) { ik_[Index(goal)].positionWeight = Clamp01(weight); }
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) { ik_[Index(goal)].rotationWeight = Clamp01(weight); }
void Animator::SetIKHintPosition(AvatarIKHint hint, Vec3 position) { hints_[static_cast<size_t>(hint)].position = position; }
void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float weight) {
  hints_[static_cast<size_t>(hint)].weight = Clamp01(weight);
}
void Animator::SetBoneLocalRotation(HumanBone bone, Quat localRotation) {
  if (bone == HumanBone::Count) return;
  // Queued until the end of the layer's IK pass. If a bone is set twice, the later rotation is
  // applied last and stays.
  boneOverrides_.emplace_back(bone, localRotation.Normalized());
}

// Works through the layers with an IK pass in order, each on top of the pose the previous one
// left. Receivers first state their goals, then limbs, look-at and bone overrides are solved. It
// needs a controller, which its callers check.
void Animator::RunIK() {
  const auto& layers = player_.Controller()->Graph().layers;
  for (size_t li = 0; li < layers.size(); ++li) {
    if (!layers[li].ikPass) continue;
    // Without this reset a goal set for one layer or frame would keep pulling after its receiver
    // stopped asking for it.
    for (auto& g : ik_) g.positionWeight = g.rotationWeight = 0;
    for (auto& h : hints_) h.weight = 0;
    lookAtWeight_ = 0;
    boneOverrides_.clear();
    const bool any = ikReceivers_.ForEachActive(GetGameObject(), [&](AnimatorIKReceiver& r) {
      Guarded("OnAnimatorIK", [&] { r.OnAnimatorIK(*this, static_cast<int>(li)); });
    });
    // With no active receiver there is nothing to solve, since the weights were just cleared.
    if (!any) continue;
    for (size_t g = 0; g < ik_.size(); ++g) {
      const IKGoal& goal = ik_[g];
      if (goal.positionWeight <= 0 && goal.rotationWeight <= 0) continue;
      const LimbChain chain = ChainOf(static_cast<AvatarIKGoal>(g));
      Transform* upper = GetBoneTransform(chain.upper);
      Transform* lower = GetBoneTransform(chain.lower);
      Transform* end = GetBoneTransform(chain.end);
      // A limb lacking one of its three bones is left as posed, and the other goals are still
      // solved.
      if (!upper || !lower || !end) continue;
      TwoBoneIKGoal solve;
      solve.targetPosition = goal.position;
      solve.targetRotation = goal.rotation;
      solve.positionWeight = goal.positionWeight;
      solve.rotationWeight = goal.rotationWeight;
      // Hints line up with goals: knee for foot, elbow for hand.
      solve.hasHint = hints_[g].weight > 0;
      solve.hintPosition = hints_[g].position;
      solve.hintWeight = hints_[g].weight;
      SolveTwoBoneIK(*upper, *lower, *end, solve);
    }
    if (lookAtWeight_ > 0) {
      Transform* head = GetBoneTransform(HumanBone::Head);
      Transform* neck = GetBoneTransform(HumanBone::Neck);
      auto turn = [&](Transform* bone, float share) {
        if (!head || !bone) return;
        // The head's direction is read afresh in each call, so the head's turn starts from where
        // the neck's turn has left it.
        const Vec3 forward = head->Forward();
        const Vec3 want = lookAt_ - head->Position();
        // A target closer than 0.0001 units to the head has no usable direction.
        if (want.SqrMagnitude() < 1e-8f) return;
        // Limits the turn to lookAtMaxAngle_: with a limit of 60 degrees and a target 90 degrees
        // aside, the slerp goes 60/90, two thirds of the way.
        const Vec3 limited = Vec3::Angle(forward, want) > lookAtMaxAngle_
                                 ? Vec3::Slerp(forward, want.Normalized(), lookAtMaxAngle_ / Vec3::Angle(forward, want))
                                 : want;
        // The slerp from identity takes just the given share of the turn. The result is a world
        // rotation, so it is multiplied on the left.
        const Quat delta = Quat::Slerp(Quat::Identity(), Quat::FromToRotation(forward, limited), share);
        bone->SetRotation(delta * bone->Rotation());
      };
      // The neck goes first with 40 percent of the weight. At full weight and a target 50 degrees
      // aside it turns 20 degrees, and a head attached to it then covers the remaining 30 or so.
      turn(neck, lookAtWeight_ * 0.4f);
      turn(head, lookAtWeight_);
    }
    // Overrides come last, so within this layer they win over the limb and look-at results for the
    // same bone.
    for (const auto& [bone, q] : boneOverrides_)
      if (Transform* t = GetBoneTransform(bone)) t->SetLocalRotation(q);
  }
}

}  // namespace eng
