#pragma once
// The animator controller graph as content describes it: parameters, layers, states (with
// their motion: a clip, a blend tree or nothing), transitions and blend trees; and the
// runtime controllers an Animator plays: the graph itself, or an override controller that
// replaces clips by the base clip's name.
//
// Clips are referred to by slot: the graph keeps one table of the clips its states use, each
// slot named by its original clip, and a runtime controller says which clip fills each slot.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Math.h"

namespace eng {

// The id of a name for the by-id setters (FNV-1a, 32 bits). Stable across runs and builds.
int AnimatorStringToHash(std::string_view name);

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
const char* AnimatorParameterTypeName(AnimatorParameterType t);

struct AnimatorParameter {
  std::string name;
  int nameHash = 0;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  int parameter = -1;  // index into the controller's parameters
  float threshold = 0;
};

struct AnimatorTransition {
  int destination = -1;  // state index in the layer
  std::vector<AnimatorCondition> conditions;
  // With exit time, the transition may only start when the source's normalised time passes
  // exitTime (once per loop when exitTime < 1; from then on when it is 1 or more).
  bool hasExitTime = false;
  float exitTime = 1;
  // Duration in seconds, or (hasFixedDuration false) in lengths of the source state.
  bool hasFixedDuration = true;
  float duration = 0;
  float offset = 0;  // normalised time at which the destination starts
  bool canTransitionToSelf = true;  // Any State transitions only
};

struct BlendTree;

// What a state (or a blend tree child) plays: a clip slot, a blend tree, or nothing.
struct Motion {
  int clip = -1;
  std::shared_ptr<const BlendTree> tree;
  bool Empty() const { return clip < 0 && !tree; }
};

enum class BlendTreeType { Simple1D, SimpleDirectional2D, FreeformDirectional2D, FreeformCartesian2D };
const char* BlendTreeTypeName(BlendTreeType t);

struct BlendTreeChild {
  Motion motion;
  float threshold = 0;  // 1D
  Vec2 position;        // 2D
  float timeScale = 1;
};

struct BlendTree {
  BlendTreeType type = BlendTreeType::Simple1D;
  int parameterX = -1;  // the 1D parameter, or X of a 2D tree
  int parameterY = -1;
  std::vector<BlendTreeChild> children;  // 1D trees are kept sorted by threshold
};

struct AnimatorState {
  std::string name, tag;
  int nameHash = 0, tagHash = 0, fullPathHash = 0;  // fullPath: "Layer.State"
  Motion motion;
  float speed = 1;
  int speedParameter = -1;   // a float parameter multiplying speed, or -1
  std::optional<bool> loop;  // overrides the clips' own loop flags
  std::vector<AnimatorTransition> transitions;
  std::vector<std::string> behaviours;  // behaviour type names, made by registered factories
};

enum class AnimatorLayerBlending { Override, Additive };

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1;
  AnimatorLayerBlending blending = AnimatorLayerBlending::Override;
  bool ikPass = false;
  // An avatar mask: only these bones (and, if recursive, their descendants) are animated by
  // the layer; `maskRoot` says whether the layer's root motion counts.
  bool hasMask = false;
  std::vector<std::string> maskBones;
  bool maskRecursive = true;
  bool maskRoot = false;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyStateTransitions;

  // Index of the state with this name hash (or full-path hash), or -1.
  int FindState(int hash) const;
  int FindState(std::string_view name) const { return FindState(AnimatorStringToHash(name)); }
  // Fills the lookup tables; call after editing states.
  void Index();

 private:
  std::unordered_map<int, int> byHash_;
};

class AnimatorController;

// What an Animator plays: a graph and the clip in each of its slots.
class RuntimeAnimatorController {
 public:
  virtual ~RuntimeAnimatorController() = default;
  virtual const std::string& Name() const = 0;
  virtual const AnimatorController& Graph() const = 0;
  // The clip filling slot `slot` of the graph, overrides applied; null if out of range.
  virtual const AnimationClip* Clip(int slot) const = 0;
  // Changes whenever the clip in any slot changes, so animators refresh lengths.
  virtual std::uint64_t Revision() const = 0;
};

class AnimatorController final : public RuntimeAnimatorController {
 public:
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;
  std::vector<std::shared_ptr<const AnimationClip>> clips;  // the slot table

  const std::string& Name() const override { return name; }
  const AnimatorController& Graph() const override { return *this; }
  const AnimationClip* Clip(int slot) const override {
    return slot >= 0 && slot < static_cast<int>(clips.size()) ? clips[static_cast<size_t>(slot)].get() : nullptr;
  }
  std::uint64_t Revision() const override { return 0; }

  // Index of the parameter with this name or hash, or -1.
  int FindParameter(std::string_view name) const { return FindParameterByHash(AnimatorStringToHash(name)); }
  int FindParameterByHash(int hash) const;
  int FindLayer(std::string_view name) const;
  // Slot of the clip with this (original) name, or -1.
  int FindClipSlot(std::string_view name) const;
  // The slot holding `clip`, adding it when no slot of that name exists.
  int AddClip(std::shared_ptr<const AnimationClip> clip);

  // Builds every lookup table and checks the graph: unique parameter, layer and state names
  // (and hashes), indices in range, condition modes that suit their parameter's type, a
  // transition needing either an exit time or a condition. Throws std::runtime_error naming
  // the offending field; `where` prefixes the message.
  void Finalize(const std::string& where = "controller");

 private:
  std::unordered_map<int, int> paramByHash_;
};

// Replaces clips of a base controller (a graph or another override) by the original clip's
// name. Changes take effect at once on every animator playing it.
class AnimatorOverrideController final : public RuntimeAnimatorController {
 public:
  using ClipPair = std::pair<std::shared_ptr<const AnimationClip>, std::shared_ptr<const AnimationClip>>;

  explicit AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base, std::string name = {});

  const std::string& Name() const override { return name_; }
  const AnimatorController& Graph() const override { return base_->Graph(); }
  const AnimationClip* Clip(int slot) const override;
  std::uint64_t Revision() const override { return revision_ + base_->Revision(); }
  const std::shared_ptr<const RuntimeAnimatorController>& Base() const { return base_; }

  // Replaces the clip whose original name is `baseClipName` (null puts the base's back).
  // False when the graph has no such clip.
  bool SetOverride(std::string_view baseClipName, std::shared_ptr<const AnimationClip> clip);
  std::shared_ptr<const AnimationClip> GetOverride(std::string_view baseClipName) const;
  // (original clip, replacement or null) for every slot of the graph.
  std::vector<ClipPair> GetOverrides() const;
  // Sets the override of each pair's first clip (by its name) to the pair's second.
  void ApplyOverrides(const std::vector<ClipPair>& pairs);
  int OverridesCount() const;

 private:
  std::shared_ptr<const RuntimeAnimatorController> base_;
  std::string name_;
  std::vector<std::shared_ptr<const AnimationClip>> overrides_;  // per slot, null = base's
  std::uint64_t revision_ = 1;
};

}  // namespace eng
