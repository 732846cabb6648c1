#pragma once
// The Animator component: plays a runtime controller on its object's bones, headless first
// (no renderer is needed for anything here).
//
// Frame order: the Animator evaluates in its own Update (the runtime's Update phase), by the
// frame's game delta (UnscaledTime mode: the real delta) x Speed(). Components whose Update
// runs earlier in the same frame see their parameter changes applied this frame, the others
// the next frame; LateUpdate code (rig constraints, bone overrides, cameras) always sees this
// frame's pose. One evaluation, in order:
//   1. the player steps (states, transitions, triggers, events crossed; AnimatorPlayer.h);
//   2. state behaviours get enter/update/exit, event handlers get the events crossed, in the
//      order they happened (Play/CrossFade from inside them apply at once, their own callbacks
//      follow in the same evaluation);
//   3. root motion: DeltaPosition/DeltaRotation are set; an enabled AnimatorMoveReceiver on
//      the object gets OnAnimatorMove, otherwise, with ApplyRootMotion, the Transform moves;
//   4. unless culled, the pose is written to the bones;
//   5. per layer with the IK pass on: IK goals are cleared, every AnimatorIKReceiver gets
//      OnAnimatorIK(layer), the hand and foot goals are solved on the limbs (two-bone), the
//      head turns towards the look-at point, then bone overrides (SetBoneLocalRotation) are
//      laid on top: the hook where code turns the neck.
//
// Culling, with no renderer: the animator counts as visible unless SetVisible(false).
//   AlwaysAnimate         everything, always.
//   CullUpdateTransforms  when not visible, states, events and root motion go on; bones and
//                         IK are left as they are.
//   CullCompletely        when not visible, nothing advances.
//
// Bones: the Skeleton on the object (all its bones, at their rest pose) plus any transform
// below the object named by a clip curve. Every bound bone is written each evaluation, so
// unanimated ones stay at rest and IK never accumulates across frames.
//
// A disabled Animator keeps its state and carries on from it when enabled again; Rebind()
// starts over from the controller's defaults.
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/anim/AnimatorHooks.h"
#include "engine/core/ComponentCache.h"
#include "engine/anim/AnimatorPlayer.h"
#include "engine/anim/AnimatorPose.h"
#include "engine/anim/HumanBones.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace eng {

enum class AnimatorCullingMode { AlwaysAnimate, CullUpdateTransforms, CullCompletely };
enum class AnimatorUpdateMode { Normal, UnscaledTime };

class Animator final : public Component {
 public:
  static constexpr float kKeepTime = AnimatorPlayer::kKeepTime;
  using EventHandler = std::function<void(const AnimationEventInfo&)>;

  static int StringToHash(std::string_view name) { return AnimatorStringToHash(name); }

  // ---- Controller ---------------------------------------------------------------------------
  // Installs a controller (null: none). An override of the graph already playing keeps the
  // states, times, parameters and weights (only clips, and so lengths, change); any other
  // graph starts from its defaults. Behaviours named by the content are created from the
  // runtime's StateBehaviourRegistry.
  void SetRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller);
  const std::shared_ptr<const RuntimeAnimatorController>& GetRuntimeAnimatorController() const {
    return player_.Controller();
  }
  bool HasController() const { return player_.HasController(); }

  // ---- Parameters (unknown or mistyped names log an error once and change nothing) --------
  void SetFloat(std::string_view name, float value);
  void SetFloat(int id, float value);
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const;
  void SetInteger(std::string_view name, int value);
  void SetInteger(int id, int value);
  int GetInteger(std::string_view name) const;
  int GetInteger(int id) const;
  void SetBool(std::string_view name, bool value);
  void SetBool(int id, bool value);
  bool GetBool(std::string_view name) const;
  bool GetBool(int id) const;
  void SetTrigger(std::string_view name);
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int id);
  bool HasParameter(std::string_view name) const { return player_.FindParameter(name) >= 0; }

  // ---- Layers ----------------------------------------------------------------------------
  int LayerCount() const { return player_.LayerCount(); }
  int GetLayerIndex(std::string_view name) const { return player_.FindLayer(name); }
  std::string GetLayerName(int layer) const;
  // Clamped to 0..1. The first layer is always applied fully whatever its weight says.
  void SetLayerWeight(int layer, float weight);
  float GetLayerWeight(int layer) const { return player_.GetLayerWeight(layer); }

  // ---- States ------------------------------------------------------------------------------
  // Layer -1: the first layer that has the state. kKeepTime: from the start, or where it is
  // when the state is already playing. The state info is updated at once.
  void Play(std::string_view state, int layer = -1, float normalizedTime = kKeepTime);
  void Play(int stateHash, int layer = -1, float normalizedTime = kKeepTime);
  // A transition lasting `normalizedDuration` lengths of the current state.
  void CrossFade(std::string_view state, float normalizedDuration, int layer = -1, float normalizedOffset = 0);
  void CrossFade(int stateHash, float normalizedDuration, int layer = -1, float normalizedOffset = 0);
  void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1, float normalizedOffset = 0);
  void CrossFadeInFixedTime(int stateHash, float seconds, int layer = -1, float normalizedOffset = 0);
  bool HasState(int layer, int stateHash) const { return player_.FindState(layer, stateHash) >= 0; }
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const { return player_.CurrentStateInfo(layer); }
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const { return player_.NextStateInfo(layer); }
  AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer) const { return player_.TransitionInfo(layer); }
  bool IsInTransition(int layer) const { return player_.IsInTransition(layer); }

  // ---- Playback ----------------------------------------------------------------------------
  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = std::isfinite(speed) ? speed : 1.0f; }
  AnimatorUpdateMode UpdateMode() const { return updateMode_; }
  void SetUpdateMode(AnimatorUpdateMode mode) { updateMode_ = mode; }
  AnimatorCullingMode CullingMode() const { return cullingMode_; }
  void SetCullingMode(AnimatorCullingMode mode) { cullingMode_ = mode; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Finds the bones again (taking new ones' current pose as rest), puts every bone at rest
  // and starts the controller over from its defaults.
  void Rebind();
  // Evaluates now by dt seconds (times Speed()); what Update does each frame.
  void Evaluate(float dt);
  // Frame count of the last evaluation that wrote the bones (-1: none yet).
  std::int64_t LastPoseFrame() const { return lastPoseFrame_; }
  // Writes the current pose to the bones now (and runs the IK pass), when this frame's
  // evaluation did not: for code that needs the bones where the animation has them although
  // the animator is culled (a ragdoll starting from the pose).
  void PoseNow();

  // ---- Root motion -------------------------------------------------------------------------
  bool ApplyRootMotion() const { return applyRootMotion_; }
  void SetApplyRootMotion(bool on) { applyRootMotion_ = on; }
  // Of the last evaluation: world displacement, and rotation in the object's own frame
  // (applied as rotation * DeltaRotation()).
  Vec3 DeltaPosition() const { return deltaPosition_; }
  Quat DeltaRotation() const { return deltaRotation_; }
  Vec3 Velocity() const { return velocity_; }                // m/s, world
  Vec3 AngularVelocity() const { return angularVelocity_; }  // degrees/s, object frame
  // Where root motion takes the object from where it is now.
  Vec3 RootPosition() const;
  Quat RootRotation() const;

  // ---- IK (set from OnAnimatorIK; cleared before each IK pass) ------------------------------
  void SetIKPosition(AvatarIKGoal goal, Vec3 position);
  void SetIKRotation(AvatarIKGoal goal, Quat rotation);
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  Vec3 GetIKPosition(AvatarIKGoal goal) const { return ik_[Index(goal)].position; }
  Quat GetIKRotation(AvatarIKGoal goal) const { return ik_[Index(goal)].rotation; }
  float GetIKPositionWeight(AvatarIKGoal goal) const { return ik_[Index(goal)].positionWeight; }
  float GetIKRotationWeight(AvatarIKGoal goal) const { return ik_[Index(goal)].rotationWeight; }
  void SetIKHintPosition(AvatarIKHint hint, Vec3 position);
  void SetIKHintPositionWeight(AvatarIKHint hint, float weight);
  // The head (and a little of the neck) turns towards the point by `weight`, at most
  // `maxAngle` degrees from where the animation points it.
  void SetLookAtPosition(Vec3 position) { lookAt_ = position; }
  void SetLookAtWeight(float weight, float maxAngle = 80) {
    lookAtWeight_ = Clamp01(weight);
    lookAtMaxAngle_ = Clamp(maxAngle, 0.0f, 180.0f);
  }
  // Sets a humanoid bone's local rotation after IK in this pass (the neck when aiming).
  void SetBoneLocalRotation(HumanBone bone, Quat localRotation);
  Transform* GetBoneTransform(HumanBone bone) const;
  // A bound bone by name, or null.
  Transform* FindBone(std::string_view name) const;

  // ---- Behaviours and events ---------------------------------------------------------------
  // Attaches a behaviour to a state of the current controller; kept across controller swaps
  // to graphs that have a state of that name on that layer. Null when there is no such state.
  StateMachineBehaviour* AddStateBehaviour(int layer, std::string_view state, std::unique_ptr<StateMachineBehaviour> b);
  // Behaviours of a state (content-made and added), in attachment order.
  std::vector<StateMachineBehaviour*> GetStateBehaviours(int layer, std::string_view state) const;
  template <typename T>
  T* GetStateBehaviour(int layer, std::string_view state) const {
    for (StateMachineBehaviour* b : GetStateBehaviours(layer, state))
      if (auto* t = dynamic_cast<T*>(b)) return t;
    return nullptr;
  }
  // Called for events with this function name, besides the object's AnimationEventReceivers.
  ListenerId AddEventHandler(const std::string& functionName, EventHandler handler);
  void RemoveEventHandler(ListenerId id);

  AnimatorPlayer& Player() { return player_; }
  const AnimatorPlayer& Player() const { return player_; }

  void Update() override;

 private:
  struct IKGoal {
    Vec3 position;
    Quat rotation;
    float positionWeight = 0, rotationWeight = 0;
  };
  struct IKHint {
    Vec3 position;
    float weight = 0;
  };
  struct AddedBehaviour {
    int layer;
    std::string state;
    std::shared_ptr<StateMachineBehaviour> behaviour;
  };

  static size_t Index(AvatarIKGoal g) { return static_cast<size_t>(g); }
  int ParamIndex(std::string_view name, AnimatorParameterType type, const char* what) const;
  int ParamIndexById(int id, AnimatorParameterType type, const char* what) const;
  void ReportOnce(const std::string& key, const std::string& message) const;
  int ResolveLayer(int stateHash, int layer, int& state, const char* what, std::string_view name) const;
  void RebuildBehaviourTableFor(const AnimatorController& graph);
  void DispatchNotifications();
  void DispatchEvent(const AnimatorNotification& n);
  void EnsureBound();
  void Bind();
  void ApplyRootMotionStep(float dt);
  void WritePose();
  void RunIK();

  AnimatorPlayer player_;
  PoseBinding binding_;
  PoseSampler sampler_;
  std::vector<BonePose> pose_;
  std::vector<Ref<Transform>> boneTransforms_;  // per slot
  std::unordered_map<std::string, BonePose> restByName_;
  std::array<Ref<Transform>, kHumanBoneCount> humanBones_{};
  std::uint64_t boundClipSerial_ = 0;
  bool bound_ = false;

  // Content behaviours per layer per state, then the added ones.
  std::vector<std::vector<std::vector<std::shared_ptr<StateMachineBehaviour>>>> contentBehaviours_;
  std::vector<AddedBehaviour> addedBehaviours_;
  std::vector<std::vector<std::vector<StateMachineBehaviour*>>> behaviourTable_;
  std::uint64_t controllerSerial_ = 0;
  std::vector<AnimatorNotification> dispatching_;
  int dispatchDepth_ = 0;
  bool evaluating_ = false;

  struct HandlerEntry {
    ListenerId id;
    std::string name;
    EventHandler fn;
  };
  std::vector<HandlerEntry> handlers_;
  ListenerId lastHandlerId_ = 0;
  mutable std::unordered_set<std::string> reported_;

  float speed_ = 1;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
  AnimatorCullingMode cullingMode_ = AnimatorCullingMode::AlwaysAnimate;
  bool visible_ = true;
  bool applyRootMotion_ = false;
  Vec3 deltaPosition_, velocity_, angularVelocity_;
  Quat deltaRotation_;
  std::int64_t lastPoseFrame_ = -1;
  // Who on this object hears root motion, IK passes and events (searched once per change).
  ComponentsOf<AnimatorMoveReceiver> moveReceivers_;
  ComponentsOf<AnimatorIKReceiver> ikReceivers_;
  ComponentsOf<AnimationEventReceiver> eventReceivers_;

  std::array<IKGoal, 4> ik_{};
  std::array<IKHint, 4> hints_{};
  Vec3 lookAt_;
  float lookAtWeight_ = 0, lookAtMaxAngle_ = 80;
  std::vector<std::pair<HumanBone, Quat>> boneOverrides_;
};

}  // namespace eng
