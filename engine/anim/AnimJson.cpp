/*
 * Turns parsed JSON into animation clips, animator controllers and override controllers, checking
 * the input as it goes. The helpers take a `where` string that names the current spot in the
 * document and grows with each nested field, so an error passed to Fail points at the exact value.
 * Names in the JSON become indices or object pointers while reading, which is why a name must be
 * known before anything refers to it. Clips and base controllers come from lookup callbacks
 * supplied by the caller. Code after a Fail call relies on Fail not returning.
 */
#include "engine/anim/AnimJson.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/anim/JsonRead.h"
#include "engine/core/MathJson.h"

namespace eng {

using namespace animjson;

namespace {

// An absent optional axis becomes a constant zero curve, so callers always get a usable curve and
// may leave out axes that do not move.
Curve AxisCurve(const json& obj, const char* axis, const std::string& where, bool required) {
  const json* v = Find(obj, axis);
  if (!v) {
    if (required) Fail(where + "." + axis, "missing");
    return Curve::Constant(0);
  }
  return ReadCurve(*v, where + "." + axis);
}

// Builds the curves for one bone. Position and rotation are independent, but at least one of them
// must be present.
BoneCurve ReadBoneCurve(const json& j, const std::string& where) {
  CheckFields(j, where, {"bone", "position", "rotation", "euler"});
  BoneCurve b;
  b.bone = RequiredString(j, "bone", where);
  if (b.bone.empty()) Fail(where + ".bone", "must not be empty");
  if (const json* p = Find(j, "position")) {
    const std::string at = where + ".position";
    CheckFields(*p, at, {"x", "y", "z"});
    // Set as soon as the object exists, whatever axes it holds. With only "y" given, x and z are
    // constant 0, and an empty object gives a position of zero on all three axes.
    b.hasPosition = true;
    b.position[0] = AxisCurve(*p, "x", at, false);
    b.position[1] = AxisCurve(*p, "y", at, false);
    b.position[2] = AxisCurve(*p, "z", at, false);
  }
  const json* q = Find(j, "rotation");
  const json* e = Find(j, "euler");
  // Both forms fill the same rotationCurves array, so accepting both would let one overwrite the
  // other.
  if (q && e) Fail(where, "give either rotation or euler, not both");
  if (q) {
    const std::string at = where + ".rotation";
    CheckFields(*q, at, {"x", "y", "z", "w"});
    b.rotation = BoneCurve::Rotation::Quaternion;
    const char* axes[] = {"x", "y", "z", "w"};
    // All four components are required here, unlike position and euler, because a missing
    // quaternion component filled with 0 would silently describe a different rotation.
    for (int i = 0; i < 4; ++i) b.rotationCurves[i] = AxisCurve(*q, axes[i], at, true);
  } else if (e) {
    const std::string at = where + ".euler";
    CheckFields(*e, at, {"x", "y", "z"});
    b.rotation = BoneCurve::Rotation::Euler;
    const char* axes[] = {"x", "y", "z"};
    // Only the first three rotationCurves entries are written for euler; b.rotation tells readers
    // which layout the array holds.
    for (int i = 0; i < 3; ++i) b.rotationCurves[i] = AxisCurve(*e, axes[i], at, false);
  }
  if (!b.hasPosition && b.rotation == BoneCurve::Rotation::None) Fail(where, "a bone needs position or rotation curves");
  return b;
}

// Reads one clip event. The time is a fraction of the clip from 0 to 1, both ends included, and
// the optional "arg" is routed to a parameter field by its JSON type.
AnimationEvent ReadEvent(const json& j, const std::string& where) {
  CheckFields(j, where, {"normalizedTime", "function", "arg"});
  AnimationEvent e;
  e.normalizedTime = RequiredFloat(j, "normalizedTime", where);
  if (e.normalizedTime < 0 || e.normalizedTime > 1) Fail(where + ".normalizedTime", "must be within 0..1");
  e.functionName = RequiredString(j, "function", where);
  if (e.functionName.empty()) Fail(where + ".function", "must not be empty");
  if (const json* a = Find(j, "arg")) {
    if (a->is_string()) {
      e.stringParameter = a->get<std::string>();
    } else if (a->is_number()) {
      // Every number sets the float parameter, and a JSON integer sets the int parameter as well.
      // An arg of 3 gives 3.0 and 3, while 2.5 sets the float only and leaves intParameter at its
      // default.
      e.floatParameter = ToFloat(*a, where + ".arg");
      if (a->is_number_integer()) {
        // Read in a wider type so the range test happens before narrowing: 3000000000 fails here
        // instead of turning into some other int.
        const auto v = a->get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) Fail(where + ".arg", "integer out of range");
        e.intParameter = static_cast<int>(v);
      }
    } else {
      Fail(where + ".arg", std::string("expected a string or a number, found ") + a->type_name());
    }
  }
  return e;
}

// Matching is exact and case-sensitive, so "float" is rejected. There is no return after Fail, so
// the function depends on Fail never coming back.
AnimatorParameterType ParseParameterType(const std::string& s, const std::string& where) {
  if (s == "Float") return AnimatorParameterType::Float;
  if (s == "Int") return AnimatorParameterType::Int;
  if (s == "Bool") return AnimatorParameterType::Bool;
  if (s == "Trigger") return AnimatorParameterType::Trigger;
  Fail(where, "unknown parameter type '" + s + "' (Float, Int, Bool or Trigger)");
}

AnimatorConditionMode ParseMode(const std::string& s, const std::string& where) {
  if (s == "If") return AnimatorConditionMode::If;
  if (s == "IfNot") return AnimatorConditionMode::IfNot;
  if (s == "Greater") return AnimatorConditionMode::Greater;
  if (s == "Less") return AnimatorConditionMode::Less;
  if (s == "Equals") return AnimatorConditionMode::Equals;
  if (s == "NotEqual") return AnimatorConditionMode::NotEqual;
  Fail(where, "unknown condition mode '" + s + "' (If, IfNot, Greater, Less, Equals, NotEqual)");
}

// Compares against BlendTreeTypeName, so the accepted spellings follow that function. A new tree
// type has to be added to this list and to the error text below.
BlendTreeType ParseTreeType(const std::string& s, const std::string& where) {
  for (BlendTreeType t : {BlendTreeType::Simple1D, BlendTreeType::SimpleDirectional2D,
                          BlendTreeType::FreeformDirectional2D, BlendTreeType::FreeformCartesian2D})
    if (s == BlendTreeTypeName(t)) return t;
  Fail(where, "unknown blend tree type '" + s +
                  "' (Simple1D, SimpleDirectional2D, FreeformDirectional2D, FreeformCartesian2D)");
}

// Reads controllers: resolves parameter, clip and state names as it goes.
class ControllerReader {
 public:
  // Both arguments are kept as references, so the controller and the lookup must outlive the
  // reader.
  ControllerReader(AnimatorController& c, const ClipLookup& clips) : c_(c), clips_(clips) {}

  // Returns the parameter's index in the controller's parameter list. It looks in params_, which
  // Read fills before it touches any layer; calling it earlier would report every name as unknown.
  int Parameter(const json& j, const char* field, const std::string& where) {
    const std::string name = RequiredString(j, field, where);
    const auto it = params_.find(name);
    if (it == params_.end()) Fail(where + "." + field, "unknown parameter '" + name + "'");
    return it->second;
  }

  // Resolves a clip name through the lookup and registers the clip with the controller, returning
  // the index AddClip hands back. An empty lookup is treated like one that does not know the name.
  int ClipSlot(const json& j, const std::string& where) {
    const std::string name = RequiredString(j, "clip", where);
    std::shared_ptr<const AnimationClip> clip = clips_ ? clips_(name) : nullptr;
    if (!clip) Fail(where + ".clip", "unknown clip '" + name + "'");
    return c_.AddClip(std::move(clip));
  }

  // Reads the motion of a state or of a blend tree child. Giving neither clip nor blendTree is no
  // error here and yields a motion left at its defaults; ReadTree rejects that for a child, while
  // Read passes it on for a state.
  Motion ReadMotion(const json& j, const std::string& where, int depth) {
    Motion m;
    const bool hasClip = Find(j, "clip") != nullptr;
    const json* tree = Find(j, "blendTree");
    if (hasClip && tree) Fail(where, "give either clip or blendTree, not both");
    if (hasClip) m.clip = ClipSlot(j, where);
    if (tree) m.tree = ReadTree(*tree, where + ".blendTree", depth);
    return m;
  }

  // Reads a blend tree and, through ReadMotion, the trees nested in it. Each level resolves its
  // own parameters and clips into the same controller.
  std::shared_ptr<const BlendTree> ReadTree(const json& j, const std::string& where, int depth) {
    // Bounds the recursion. A state's own tree has depth 0 and each nested tree adds 1, so nine
    // trees inside one another are accepted and the tenth fails.
    if (depth > 8) Fail(where, "blend trees nested too deeply");
    CheckFields(j, where, {"type", "parameter", "parameterX", "parameterY", "children"});
    auto tree = std::make_shared<BlendTree>();
    tree->type = ParseTreeType(RequiredString(j, "type", where), where + ".type");
    if (tree->type == BlendTreeType::Simple1D) {
      // A 1D tree accepts either spelling. "parameter" wins when both are present, and if neither
      // is, the error names "parameterX".
      tree->parameterX = Parameter(j, Find(j, "parameter") ? "parameter" : "parameterX", where);
    } else {
      tree->parameterX = Parameter(j, "parameterX", where);
      tree->parameterY = Parameter(j, "parameterY", where);
    }
    const json& children = *ArrayField(j, "children", where, true);
    if (children.empty()) Fail(where + ".children", "a blend tree needs at least one child");
    for (size_t i = 0; i < children.size(); ++i) {
      const std::string at = At(where, "children", i);
      CheckFields(children[i], at, {"clip", "blendTree", "threshold", "position", "timeScale"});
      BlendTreeChild child;
      child.motion = ReadMotion(children[i], at, depth + 1);
      if (child.motion.Empty()) Fail(at, "a child needs a clip or a blend tree");
      // Only the placement that suits the tree type is read and required: a threshold for 1D, a
      // position for the 2D types. The other field is permitted on a child but ignored.
      if (tree->type == BlendTreeType::Simple1D) {
        child.threshold = RequiredFloat(children[i], "threshold", at);
      } else {
        const json* pos = Find(children[i], "position");
        if (!pos) Fail(at + ".position", "missing");
        child.position = ReadVec2(*pos, at + ".position");
      }
      child.timeScale = OptionalFloat(children[i], "timeScale", at, 1);
      // Written as a negated comparison so that a NaN would fail too, along with zero and negative
      // values.
      if (!(child.timeScale > 0)) Fail(at + ".timeScale", "must be greater than 0");
      tree->children.push_back(std::move(child));
    }
    // Children may be listed in any order but end up in ascending threshold order. The sort is
    // stable, so equal thresholds keep their file order: A 1, B 0, C 1 becomes B, A, C. Clip
    // indices were assigned earlier and move with their child, so they stay valid.
    if (tree->type == BlendTreeType::Simple1D)
      std::stable_sort(tree->children.begin(), tree->children.end(),
                       [](const BlendTreeChild& a, const BlendTreeChild& b) { return a.threshold < b.threshold; });
    return tree;
  }

  // Reads one transition, from a state or from the layer's anyState list. `states` maps the names
  // of a single layer, so a transition cannot lead to a state in another layer.
  AnimatorTransition ReadTransition(const json& j, const std::string& where,
                                    const std::unordered_map<std::string, int>& states) {
    CheckFields(j, where, {"to", "conditions", "exitTime", "duration", "fixedDuration", "offset", "canTransitionToSelf"});
    AnimatorTransition t;
    const std::string to = RequiredString(j, "to", where);
    const auto it = states.find(to);
    if (it == states.end()) Fail(where + ".to", "unknown state '" + to + "'");
    t.destination = it->second;
    // The presence of the field is what switches exit time on, so an exitTime of 0 differs from
    // leaving it out. There is no upper limit, so 2.5 is accepted.
    if (Find(j, "exitTime")) {
      t.hasExitTime = true;
      t.exitTime = RequiredFloat(j, "exitTime", where);
      if (t.exitTime < 0) Fail(where + ".exitTime", "must not be negative");
    }
    t.duration = OptionalFloat(j, "duration", where, 0);
    if (t.duration < 0) Fail(where + ".duration", "must not be negative");
    t.hasFixedDuration = OptionalBool(j, "fixedDuration", where, true);
    t.offset = OptionalFloat(j, "offset", where, 0);
    t.canTransitionToSelf = OptionalBool(j, "canTransitionToSelf", where, true);
    if (const json* conds = ArrayField(j, "conditions", where, false)) {
      for (size_t i = 0; i < conds->size(); ++i) {
        const std::string at = At(where, "conditions", i);
        const json& cj = (*conds)[i];
        CheckFields(cj, at, {"parameter", "mode", "threshold"});
        AnimatorCondition cond;
        cond.parameter = Parameter(cj, "parameter", at);
        cond.mode = ParseMode(RequiredString(cj, "mode", at), at + ".mode");
        // The threshold is optional for every mode, so a "Greater" condition without one is stored
        // with 0.
        cond.threshold = OptionalFloat(cj, "threshold", at, 0);
        t.conditions.push_back(cond);
      }
    }
    // Without an exit time or a condition nothing would state when the transition should happen.
    if (!t.hasExitTime && t.conditions.empty()) Fail(where, "a transition needs an exit time or at least one condition");
    return t;
  }

  // Fills the controller in dependency order: parameters first, then each layer with its states,
  // transitions and default state, and Finalize last. Parameters must come first because
  // conditions, blend trees and speedParameter look them up.
  void Read(const json& j, const std::string& where) {
    CheckFields(j, where, {"name", "parameters", "layers"});
    c_.name = RequiredString(j, "name", where);
    if (c_.name.empty()) Fail(where + ".name", "must not be empty");
    if (const json* params = ArrayField(j, "parameters", where, false)) {
      for (size_t i = 0; i < params->size(); ++i) {
        const std::string at = At(where, "parameters", i);
        const json& pj = (*params)[i];
        CheckFields(pj, at, {"name", "type", "default"});
        AnimatorParameter p;
        p.name = RequiredString(pj, "name", at);
        p.type = ParseParameterType(RequiredString(pj, "type", at), at + ".type");
        // The default is read according to the type parsed just above. The fallback values passed
        // for Int and Bool are only formal, since the field is known to be present.
        if (const json* d = Find(pj, "default")) {
          switch (p.type) {
            case AnimatorParameterType::Float: p.defaultFloat = ToFloat(*d, at + ".default"); break;
            case AnimatorParameterType::Int: p.defaultInt = OptionalInt(pj, "default", at, 0); break;
            case AnimatorParameterType::Bool: p.defaultBool = OptionalBool(pj, "default", at, false); break;
            case AnimatorParameterType::Trigger: Fail(at + ".default", "a trigger has no default");
          }
        }
        // The index is taken before push_back, so it equals the position the parameter is about to
        // get. The failed emplace doubles as the duplicate check, and the map keeps its own copy
        // of the name, so moving p afterwards is harmless.
        if (!params_.emplace(p.name, static_cast<int>(c_.parameters.size())).second)
          Fail(at + ".name", "duplicate parameter '" + p.name + "'");
        c_.parameters.push_back(std::move(p));
      }
    }
    const json& layers = *ArrayField(j, "layers", where, true);
    for (size_t li = 0; li < layers.size(); ++li) {
      const std::string at = At(where, "layers", li);
      const json& lj = layers[li];
      CheckFields(lj, at, {"name", "weight", "blending", "ikPass", "mask", "defaultState", "states", "anyState"});
      AnimatorLayer layer;
      layer.name = RequiredString(lj, "name", at);
      // The first layer starts at full weight and later ones at 0, so an added layer needs an
      // explicit "weight" to begin above zero.
      layer.defaultWeight = OptionalFloat(lj, "weight", at, li == 0 ? 1.0f : 0.0f);
      const std::string blending = OptionalString(lj, "blending", at, "Override");
      if (blending == "Override") layer.blending = AnimatorLayerBlending::Override;
      else if (blending == "Additive") layer.blending = AnimatorLayerBlending::Additive;
      else Fail(at + ".blending", "unknown blending '" + blending + "' (Override or Additive)");
      layer.ikPass = OptionalBool(lj, "ikPass", at, false);
      if (const json* mask = Find(lj, "mask")) {
        const std::string mat = at + ".mask";
        CheckFields(*mask, mat, {"bones", "recursive", "root"});
        // A mask object turns masking on even if its bone list is empty. Bone names are stored as
        // given, without a check here that such bones exist.
        layer.hasMask = true;
        const json& bones = *ArrayField(*mask, "bones", mat, true);
        for (size_t bi = 0; bi < bones.size(); ++bi) {
          if (!bones[bi].is_string()) Fail(At(mat, "bones", bi), "expected a bone name");
          layer.maskBones.push_back(bones[bi].get<std::string>());
        }
        layer.maskRecursive = OptionalBool(*mask, "recursive", mat, true);
        layer.maskRoot = OptionalBool(*mask, "root", mat, false);
      }
      const json& states = *ArrayField(lj, "states", at, true);
      // First of two passes over the states. Collecting all names up front lets a transition point
      // to a state listed later, or to its own. The map is rebuilt for each layer, so two layers
      // may use the same state name.
      std::unordered_map<std::string, int> stateIndex;
      for (size_t si = 0; si < states.size(); ++si) {
        const std::string name = RequiredString(states[si], "name", At(at, "states", si));
        if (!stateIndex.emplace(name, static_cast<int>(si)).second)
          Fail(At(at, "states", si) + ".name", "duplicate state '" + name + "'");
      }
      // Second pass, in the same order as the first, so the position in layer.states matches the
      // index stored in stateIndex.
      for (size_t si = 0; si < states.size(); ++si) {
        const std::string sat = At(at, "states", si);
        const json& sj = states[si];
        CheckFields(sj, sat, {"name", "tag", "clip", "blendTree", "speed", "speedParameter", "loop", "behaviours",
                              "transitions"});
        AnimatorState s;
        s.name = RequiredString(sj, "name", sat);
        s.tag = OptionalString(sj, "tag", sat);
        s.motion = ReadMotion(sj, sat, 0);
        s.speed = OptionalFloat(sj, "speed", sat, 1);
        if (Find(sj, "speedParameter")) s.speedParameter = Parameter(sj, "speedParameter", sat);
        // Assigned only when the field is given, so a state that says nothing about looping keeps
        // the member's initial value and stays distinct from one that sets it.
        if (Find(sj, "loop")) s.loop = OptionalBool(sj, "loop", sat, false);
        if (const json* bs = ArrayField(sj, "behaviours", sat, false))
          for (size_t bi = 0; bi < bs->size(); ++bi) {
            if (!(*bs)[bi].is_string()) Fail(At(sat, "behaviours", bi), "expected a behaviour type name");
            s.behaviours.push_back((*bs)[bi].get<std::string>());
          }
        if (const json* ts = ArrayField(sj, "transitions", sat, false))
          for (size_t ti = 0; ti < ts->size(); ++ti)
            s.transitions.push_back(ReadTransition((*ts)[ti], At(sat, "transitions", ti), stateIndex));
        layer.states.push_back(std::move(s));
      }
      if (const json* any = ArrayField(lj, "anyState", at, false))
        for (size_t ti = 0; ti < any->size(); ++ti)
          layer.anyStateTransitions.push_back(ReadTransition((*any)[ti], At(at, "anyState", ti), stateIndex));
      // Without this field the layer keeps its initial defaultState. The lookup can only be done
      // once stateIndex is complete.
      if (Find(lj, "defaultState")) {
        const std::string def = RequiredString(lj, "defaultState", at);
        const auto it = stateIndex.find(def);
        if (it == stateIndex.end()) Fail(at + ".defaultState", "unknown state '" + def + "'");
        layer.defaultState = it->second;
      }
      c_.layers.push_back(std::move(layer));
    }
    // Runs after all parameters, clips and layers are in place; anything added to the controller
    // later would not be covered by this call.
    c_.Finalize(where);
  }

 private:
  AnimatorController& c_;
  const ClipLookup& clips_;
  // Parameter name to index in c_.parameters. The two must grow together, because conditions,
  // trees and states store only the index.
  std::unordered_map<std::string, int> params_;
};

}  // namespace

// Reads a complete clip. Only name and length are required, so a clip without bones or events is
// valid.
std::shared_ptr<AnimationClip> ReadAnimationClip(const json& j, const std::string& where) {
  CheckFields(j, where, {"name", "length", "loop", "rootVelocity", "rootAngularVelocity", "bones", "events"});
  auto clip = std::make_shared<AnimationClip>();
  clip->name = RequiredString(j, "name", where);
  if (clip->name.empty()) Fail(where + ".name", "must not be empty");
  clip->length = RequiredFloat(j, "length", where);
  if (!(clip->length > 0)) Fail(where + ".length", "must be greater than 0");
  clip->loop = OptionalBool(j, "loop", where, false);
  if (const json* v = Find(j, "rootVelocity")) clip->rootVelocity = ReadVec3(*v, where + ".rootVelocity");
  if (const json* v = Find(j, "rootAngularVelocity"))
    clip->rootAngularVelocity = ReadVec3(*v, where + ".rootAngularVelocity");
  if (const json* bones = ArrayField(j, "bones", where, false))
    for (size_t i = 0; i < bones->size(); ++i) clip->bones.push_back(ReadBoneCurve((*bones)[i], At(where, "bones", i)));
  if (const json* events = ArrayField(j, "events", where, false))
    for (size_t i = 0; i < events->size(); ++i) clip->events.push_back(ReadEvent((*events)[i], At(where, "events", i)));
  // Events may appear in any order in the JSON, so this has to follow the loop that adds them.
  clip->SortEvents();
  return clip;
}

// Builds into a new controller and returns it only after Read has finished, so a caller never
// receives a half-filled one.
std::shared_ptr<AnimatorController> ReadAnimatorController(const json& j, const ClipLookup& clips,
                                                           const std::string& where) {
  auto c = std::make_shared<AnimatorController>();
  ControllerReader reader(*c, clips);
  reader.Read(j, where);
  return c;
}

// Builds a controller that wraps an existing base and swaps some of its clips. The base is
// resolved first because the override object is constructed around it and each override is checked
// against it.
std::shared_ptr<AnimatorOverrideController> ReadAnimatorOverrideController(const json& j,
                                                                           const ControllerLookup& controllers,
                                                                           const ClipLookup& clips,
                                                                           const std::string& where) {
  CheckFields(j, where, {"name", "base", "overrides"});
  const std::string name = RequiredString(j, "name", where);
  if (name.empty()) Fail(where + ".name", "must not be empty");
  const std::string baseName = RequiredString(j, "base", where);
  std::shared_ptr<const RuntimeAnimatorController> base = controllers ? controllers(baseName) : nullptr;
  if (!base) Fail(where + ".base", "unknown controller '" + baseName + "'");
  auto o = std::make_shared<AnimatorOverrideController>(base, name);
  if (const json* overrides = Find(j, "overrides")) {
    RequireObject(*overrides, where + ".overrides");
    // The key names a clip of the base and the value names its replacement: {"Walk": "Limp"} plays
    // Limp wherever the base uses Walk. The replacement goes through the clip lookup, whereas the
    // key is checked by SetOverride, whose false result is reported as a clip the base does not
    // have.
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
      const std::string at = where + ".overrides." + it.key();
      if (!it->is_string()) Fail(at, "expected a clip name");
      std::shared_ptr<const AnimationClip> clip = clips ? clips(it->get<std::string>()) : nullptr;
      if (!clip) Fail(at, "unknown clip '" + it->get<std::string>() + "'");
      if (!o->SetOverride(it.key(), clip)) Fail(at, "controller '" + baseName + "' has no clip '" + it.key() + "'");
    }
  }
  return o;
}

}  // namespace eng
