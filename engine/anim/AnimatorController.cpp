/*
 * Makes an edited animator graph ready to be looked up by hash and read by index, and lays clip
 * replacements over it. Finalize is the gate: it checks the graph from parameters down to
 * transitions, throws at the first problem, and fills the hash tables that FindParameterByHash and
 * FindState read, so a graph must pass through it again after its names or lists change. The
 * override controller holds no graph of its own. It finds slots by original clip name in its
 * base's graph, keeps one optional replacement per slot and falls back to the base for the rest.
 */
#include "engine/anim/AnimatorController.h"

#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace eng {

namespace {

// Joins the path of the offending field and the problem, as in
// "controller.layers[0].states[2].speed: expected a finite number". The callers extend the path as
// they descend, so the message alone locates the field.
[[noreturn]] void Fail(const std::string& where, const std::string& problem) {
  throw std::runtime_error(where + ": " + problem);
}

bool IsNumeric(AnimatorParameterType t) { return t == AnimatorParameterType::Float || t == AnimatorParameterType::Int; }

// Needs the whole layer to be filled in, since the destination is checked against the layer's
// state count. ConditionsHold and StartTransition later index parameters without a range check and
// rely on this one.
void CheckTransition(const AnimatorController& c, const AnimatorLayer& layer, const AnimatorTransition& t,
                     const std::string& where) {
  if (t.destination < 0 || t.destination >= static_cast<int>(layer.states.size()))
    Fail(where + ".to", "destination state out of range");
  // With neither, nothing would hold the transition back: ConditionsHold is true for an empty list
  // and ExitTimeReached is true without an exit time, so the state would be left in its first
  // step.
  if (!t.hasExitTime && t.conditions.empty())
    Fail(where, "a transition needs an exit time or at least one condition");
  // Written as a negated comparison so that NaN fails too; "duration < 0" would let it through.
  if (!(t.duration >= 0)) Fail(where + ".duration", "must not be negative");
  if (t.hasExitTime && !(t.exitTime >= 0)) Fail(where + ".exitTime", "must not be negative");
  for (size_t i = 0; i < t.conditions.size(); ++i) {
    const AnimatorCondition& cond = t.conditions[i];
    const std::string at = where + ".conditions[" + std::to_string(i) + "]";
    if (cond.parameter < 0 || cond.parameter >= static_cast<int>(c.parameters.size()))
      Fail(at + ".parameter", "parameter out of range");
    const AnimatorParameter& p = c.parameters[static_cast<size_t>(cond.parameter)];
    // If and IfNot read the parameter's flag while the other four modes compare a number, so the
    // mode has to match the kind of value the parameter holds.
    const bool flagMode = cond.mode == AnimatorConditionMode::If || cond.mode == AnimatorConditionMode::IfNot;
    if (IsNumeric(p.type) && flagMode)
      Fail(at + ".mode", "parameter '" + p.name + "' is a number: use Greater, Less, Equals or NotEqual");
    if (!IsNumeric(p.type) && !flagMode)
      Fail(at + ".mode", "parameter '" + p.name + "' is a " + AnimatorParameterTypeName(p.type) + ": use If or IfNot");
    if (p.type == AnimatorParameterType::Trigger && cond.mode == AnimatorConditionMode::IfNot)
      Fail(at + ".mode", "a trigger can only be tested with If");
  }
}

// Checks a motion and, through its blend tree, the motions below it. The state's own motion is at
// depth 0. A tree at depth 8 would need a child at depth 9, which fails, so at most eight trees
// can be nested.
void CheckMotion(const AnimatorController& c, const Motion& m, const std::string& where, int depth) {
  if (depth > 8) Fail(where, "blend trees nested too deeply");
  // Only the upper bound is tested because a negative clip means that the motion has none.
  if (m.clip >= static_cast<int>(c.clips.size())) Fail(where + ".clip", "clip slot out of range");
  if (!m.tree) return;
  const BlendTree& tree = *m.tree;
  if (tree.children.empty()) Fail(where + ".blendTree.children", "a blend tree needs at least one child");
  auto checkParam = [&](int index, const char* field) {
    if (index < 0 || index >= static_cast<int>(c.parameters.size()))
      Fail(where + ".blendTree." + field, "parameter out of range");
    // Flatten reads a blend parameter straight from the float field of its value, so an Int
    // parameter would not supply its number there.
    if (c.parameters[static_cast<size_t>(index)].type != AnimatorParameterType::Float)
      Fail(where + ".blendTree." + field, "blend parameters must be floats");
  };
  checkParam(tree.parameterX, "parameterX");
  // A 1D tree blends on X alone, so its parameterY may stay at -1.
  if (tree.type != BlendTreeType::Simple1D) checkParam(tree.parameterY, "parameterY");
  for (size_t i = 0; i < tree.children.size(); ++i) {
    const std::string at = where + ".blendTree.children[" + std::to_string(i) + "]";
    if (tree.children[i].motion.Empty()) Fail(at, "a child needs a clip or a blend tree");
    // Flatten divides a child's length by its timeScale, so zero must not get through. The negated
    // form also rejects NaN.
    if (!(tree.children[i].timeScale > 0)) Fail(at + ".timeScale", "must be greater than 0");
    CheckMotion(c, tree.children[i].motion, at, depth + 1);
  }
}

}  // namespace

// The multiplication wraps in unsigned arithmetic, which is well defined, and only the result
// becomes an int, so ids can be negative. Bytes are taken as unsigned char so that non-ASCII names
// hash alike whether or not plain char is signed.
int AnimatorStringToHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char ch : name) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

const char* AnimatorParameterTypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float: return "Float";
    case AnimatorParameterType::Int: return "Int";
    case AnimatorParameterType::Bool: return "Bool";
    case AnimatorParameterType::Trigger: return "Trigger";
  }
  // Reached only by a value outside the enumerators, such as one cast from a bad number.
  return "?";
}

const char* BlendTreeTypeName(BlendTreeType t) {
  switch (t) {
    case BlendTreeType::Simple1D: return "Simple1D";
    case BlendTreeType::SimpleDirectional2D: return "SimpleDirectional2D";
    case BlendTreeType::FreeformDirectional2D: return "FreeformDirectional2D";
    case BlendTreeType::FreeformCartesian2D: return "FreeformCartesian2D";
  }
  return "?";
}

int AnimatorLayer::FindState(int hash) const {
  auto it = byHash_.find(hash);
  return it == byHash_.end() ? -1 : it->second;
}

// Enters each state under two keys: state "Idle" of layer "Base" is found by "Idle" and by
// "Base.Idle". Renaming the layer therefore calls for a new run as well. emplace keeps the entry
// already there, so when two keys collide the earlier one wins.
void AnimatorLayer::Index() {
  byHash_.clear();
  for (size_t i = 0; i < states.size(); ++i) {
    AnimatorState& s = states[i];
    s.nameHash = AnimatorStringToHash(s.name);
    s.tagHash = AnimatorStringToHash(s.tag);
    s.fullPathHash = AnimatorStringToHash(name + "." + s.name);
    byHash_.emplace(s.nameHash, static_cast<int>(i));
    byHash_.emplace(s.fullPathHash, static_cast<int>(i));
  }
}

int AnimatorController::FindParameterByHash(int hash) const {
  auto it = paramByHash_.find(hash);
  return it == paramByHash_.end() ? -1 : it->second;
}

int AnimatorController::FindLayer(std::string_view layerName) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].name == layerName) return static_cast<int>(i);
  return -1;
}

// Slots are matched by the name of their original clip, and the first match wins. The null test
// matters before Finalize, which is what rejects empty slots.
int AnimatorController::FindClipSlot(std::string_view clipName) const {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i] && clips[i]->name == clipName) return static_cast<int>(i);
  return -1;
}

// Slots are shared by name, not by pointer: a different clip with a name already in the table is
// dropped and the existing slot is returned. A null clip gives -1, which a Motion reads as no
// clip.
int AnimatorController::AddClip(std::shared_ptr<const AnimationClip> clip) {
  if (!clip) return -1;
  const int existing = FindClipSlot(clip->name);
  if (existing >= 0) return existing;
  clips.push_back(std::move(clip));
  return static_cast<int>(clips.size()) - 1;
}

// Parameters come first because the motion and transition checks index them and test their types.
// A failure leaves the graph half indexed, with the layers before the bad one done, so it must not
// be played after a throw.
void AnimatorController::Finalize(const std::string& where) {
  paramByHash_.clear();
  for (size_t i = 0; i < parameters.size(); ++i) {
    AnimatorParameter& p = parameters[i];
    const std::string at = where + ".parameters[" + std::to_string(i) + "]";
    if (p.name.empty()) Fail(at + ".name", "must not be empty");
    p.nameHash = AnimatorStringToHash(p.name);
    // Compares hashes, not names: lookups see only the hash, so two names sharing one could not be
    // told apart.
    if (!paramByHash_.emplace(p.nameHash, static_cast<int>(i)).second)
      Fail(at + ".name", "duplicate parameter '" + p.name + "' (or a name with the same id)");
  }
  for (size_t i = 0; i < clips.size(); ++i)
    if (!clips[i]) Fail(where + ".clips[" + std::to_string(i) + "]", "empty clip slot");
  if (layers.empty()) Fail(where + ".layers", "a controller needs at least one layer");
  std::unordered_set<std::string> layerNames;
  for (size_t li = 0; li < layers.size(); ++li) {
    AnimatorLayer& layer = layers[li];
    const std::string at = where + ".layers[" + std::to_string(li) + "]";
    if (layer.name.empty()) Fail(at + ".name", "must not be empty");
    if (!layerNames.insert(layer.name).second) Fail(at + ".name", "duplicate layer '" + layer.name + "'");
    if (!(layer.defaultWeight >= 0 && layer.defaultWeight <= 1)) Fail(at + ".weight", "must be within 0..1");
    if (layer.states.empty()) Fail(at + ".states", "a layer needs at least one state");
    if (layer.defaultState < 0 || layer.defaultState >= static_cast<int>(layer.states.size()))
      Fail(at + ".defaultState", "default state out of range");
    std::unordered_set<int> hashes;
    for (size_t si = 0; si < layer.states.size(); ++si) {
      const AnimatorState& s = layer.states[si];
      const std::string sat = at + ".states[" + std::to_string(si) + "]";
      if (s.name.empty()) Fail(sat + ".name", "must not be empty");
      // Hashes the name afresh because nameHash is not filled in until Index runs at the end of
      // this layer.
      if (!hashes.insert(AnimatorStringToHash(s.name)).second)
        Fail(sat + ".name", "duplicate state '" + s.name + "' (or a name with the same id)");
      if (!std::isfinite(s.speed)) Fail(sat + ".speed", "expected a finite number");
      // A negative index means no speed parameter and passes; the range test comes first so that
      // the type lookup stays in bounds.
      if (s.speedParameter >= static_cast<int>(parameters.size()) ||
          (s.speedParameter >= 0 && parameters[static_cast<size_t>(s.speedParameter)].type != AnimatorParameterType::Float))
        Fail(sat + ".speedParameter", "must name a float parameter");
      CheckMotion(*this, s.motion, sat, 0);
      for (size_t ti = 0; ti < s.transitions.size(); ++ti)
        CheckTransition(*this, layer, s.transitions[ti], sat + ".transitions[" + std::to_string(ti) + "]");
    }
    for (size_t ti = 0; ti < layer.anyStateTransitions.size(); ++ti)
      CheckTransition(*this, layer, layer.anyStateTransitions[ti], at + ".anyState[" + std::to_string(ti) + "]");
    // Comes last in the layer, when the state names are known to be non-empty and to have distinct
    // hashes.
    layer.Index();
  }
}

// ---- Override controller -----------------------------------------------------------------

AnimatorOverrideController::AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base,
                                                       std::string name)
    : base_(std::move(base)), name_(std::move(name)) {
  if (!base_) throw std::invalid_argument("an override controller needs a base controller");
  // Gets its size here and keeps it. SetOverride and GetOverrides index it by graph slot, so the
  // graph's clip table has to be complete before an override controller is built on it.
  overrides_.resize(base_->Graph().clips.size());
  if (name_.empty()) name_ = base_->Name() + " (override)";
}

// Asks the base when this slot has no replacement, so stacked override controllers resolve from
// the outermost inwards and end at the graph's own clip.
const AnimationClip* AnimatorOverrideController::Clip(int slot) const {
  if (slot >= 0 && slot < static_cast<int>(overrides_.size()) && overrides_[static_cast<size_t>(slot)])
    return overrides_[static_cast<size_t>(slot)].get();
  return base_->Clip(slot);
}

bool AnimatorOverrideController::SetOverride(std::string_view baseClipName, std::shared_ptr<const AnimationClip> clip) {
  // Searches the graph's original names even when the base is itself an override controller; the
  // name of a clip that the base put in does not match.
  const int slot = Graph().FindClipSlot(baseClipName);
  if (slot < 0) return false;
  auto& current = overrides_[static_cast<size_t>(slot)];
  // Setting the same clip again leaves the revision alone, which spares players a reload of their
  // clip tables.
  if (current != clip) {
    current = std::move(clip);
    ++revision_;
  }
  return true;
}

std::shared_ptr<const AnimationClip> AnimatorOverrideController::GetOverride(std::string_view baseClipName) const {
  const int slot = Graph().FindClipSlot(baseClipName);
  return slot < 0 ? nullptr : overrides_[static_cast<size_t>(slot)];
}

// Lists only this controller's own replacements: a slot that the base overrides still shows null
// here.
std::vector<AnimatorOverrideController::ClipPair> AnimatorOverrideController::GetOverrides() const {
  std::vector<ClipPair> out;
  const auto& clips = Graph().clips;
  for (size_t i = 0; i < clips.size(); ++i) out.emplace_back(clips[i], overrides_[i]);
  return out;
}

// Accepts what GetOverrides returns. A null second clip clears that override, a pair without a
// first clip is skipped, and a name the graph lacks is ignored. When a name occurs twice, the
// later pair wins.
void AnimatorOverrideController::ApplyOverrides(const std::vector<ClipPair>& pairs) {
  for (const auto& [original, replacement] : pairs)
    if (original) SetOverride(original->name, replacement);
}

// Counts slots, not replacements: a graph with five clips gives 5 even when nothing is overridden.
int AnimatorOverrideController::OverridesCount() const { return static_cast<int>(overrides_.size()); }

}  // namespace eng
