/*
 * Plays a controller's graph: it keeps the parameter values and, per layer, the current state and
 * the one being faded to, and moves them on in time. SetController loads the clip table and,
 * unless state is kept, Reset enters the default states. Step then advances each layer through
 * Advance and Flatten, folds root motion in layer order, and finishes a fade or looks for a new
 * transition. State changes and crossed events are queued in notes_ as they occur. LayerPoseLeaves
 * turns the resulting state into weighted clips to sample. Clip pointers are cached and reloaded
 * when the controller's revision changes.
 */
#include "engine/anim/AnimatorPlayer.h"

#include <cmath>

#include "engine/anim/BlendTree.h"

namespace eng {

namespace {
// Below this absolute speed a state's length is reported unscaled, since dividing by it would give
// a huge or infinite length.
constexpr float kMinSpeed = 1e-6f;
}

// ---- Controller ---------------------------------------------------------------------------

void AnimatorPlayer::SetController(std::shared_ptr<const RuntimeAnimatorController> controller, bool keepState) {
  // Must be worked out before controller_ is replaced. Graphs are compared by address, so going
  // from a graph to an override controller based on it counts as the same graph.
  const bool sameGraph = controller_ && controller && &controller_->Graph() == &controller->Graph();
  controller_ = std::move(controller);
  // Forces RefreshClips to reload. Two plain graphs both report revision 0, so with equal slot
  // counts the old clips would otherwise stay.
  revision_ = ~std::uint64_t{0};
  // Cached blend weights are keyed by tree address, and a new graph may have a different tree at
  // an old address.
  weightKeys_.assign(weightKeys_.size(), WeightKey{});
  RefreshClips();
  if (!controller_) {
    layers_.clear();
    values_.clear();
    return;
  }
  // State and parameter indices mean something only within one graph, so keepState is honoured
  // only when the graph is the same.
  if (!(keepState && sameGraph)) Reset();
}

// Puts every layer into its default state and every parameter back to its default. Entering queues
// StateEnter notes, but the states that were playing get no StateExit. Without a controller
// nothing changes.
void AnimatorPlayer::Reset() {
  const AnimatorController* g = Graph();
  if (!g) return;
  RefreshClips();
  layers_.assign(g->layers.size(), LayerRuntime{});
  for (size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].weight = g->layers[i].defaultWeight;
    Enter(static_cast<int>(i), layers_[i].current, g->layers[i].defaultState, 0);
  }
  values_.assign(g->parameters.size(), ParamValue{});
  for (size_t i = 0; i < values_.size(); ++i) {
    const AnimatorParameter& p = g->parameters[i];
    values_[i].f = p.defaultFloat;
    values_[i].i = p.defaultInt;
    // Only a Bool takes defaultBool; a trigger starts unset whatever its default says.
    values_[i].b = p.type == AnimatorParameterType::Bool && p.defaultBool;
  }
}

// Copies the clip of each slot into clips_ when the controller's revision or slot count differs
// from the last load. Play, CrossFade and Step call it first because Flatten reads clips_
// directly. clipSerial_ goes up whenever the table is reloaded or emptied.
void AnimatorPlayer::RefreshClips() const {
  if (!controller_) {
    if (!clips_.empty()) {
      clips_.clear();
      ++clipSerial_;
    }
    return;
  }
  const std::uint64_t rev = controller_->Revision();
  const size_t n = controller_->Graph().clips.size();
  if (rev == revision_ && clips_.size() == n) return;
  revision_ = rev;
  clips_.resize(n);
  for (size_t i = 0; i < n; ++i) clips_[i] = controller_->Clip(static_cast<int>(i));
  ++clipSerial_;
}

const AnimationClip* AnimatorPlayer::Clip(int slot) const {
  RefreshClips();
  return slot >= 0 && slot < static_cast<int>(clips_.size()) ? clips_[static_cast<size_t>(slot)] : nullptr;
}

// Does no checking: there must be a controller, and both indices must be in range.
const AnimatorState& AnimatorPlayer::StateOf(int layer, int state) const {
  return Graph()->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
}

// ---- Parameters ---------------------------------------------------------------------------

int AnimatorPlayer::FindParameter(std::string_view name) const { return FindParameterByHash(AnimatorStringToHash(name)); }

int AnimatorPlayer::FindParameterByHash(int hash) const {
  const AnimatorController* g = Graph();
  return g ? g->FindParameterByHash(hash) : -1;
}

// The setters and getters below lean on the null returned here for a bad index, and go on to
// values_ only when it is not null.
const AnimatorParameter* AnimatorPlayer::Parameter(int index) const {
  if (index < 0 || index >= ParameterCount()) return nullptr;
  return &Graph()->parameters[static_cast<size_t>(index)];
}

// Types are not converted: setting an Int parameter through here returns false and changes
// nothing.
bool AnimatorPlayer::SetFloat(int index, float v) {
  const AnimatorParameter* p = Parameter(index);
  if (!p || p->type != AnimatorParameterType::Float) return false;
  values_[static_cast<size_t>(index)].f = v;
  return true;
}

bool AnimatorPlayer::SetInteger(int index, int v) {
  const AnimatorParameter* p = Parameter(index);
  if (!p || p->type != AnimatorParameterType::Int) return false;
  values_[static_cast<size_t>(index)].i = v;
  return true;
}

// Also takes triggers, so setting one to false has the same effect as ResetTrigger.
bool AnimatorPlayer::SetBool(int index, bool v) {
  const AnimatorParameter* p = Parameter(index);
  if (!p || (p->type != AnimatorParameterType::Bool && p->type != AnimatorParameterType::Trigger)) return false;
  values_[static_cast<size_t>(index)].b = v;
  return true;
}

// The trigger stays set across steps until StartTransition uses it up or something clears it.
bool AnimatorPlayer::SetTrigger(int index) {
  const AnimatorParameter* p = Parameter(index);
  if (!p || p->type != AnimatorParameterType::Trigger) return false;
  values_[static_cast<size_t>(index)].b = true;
  return true;
}

bool AnimatorPlayer::ResetTrigger(int index) {
  const AnimatorParameter* p = Parameter(index);
  if (!p || p->type != AnimatorParameterType::Trigger) return false;
  values_[static_cast<size_t>(index)].b = false;
  return true;
}

// Gives 0 for a bad index or another type, which a caller cannot tell from a stored 0.
float AnimatorPlayer::GetFloat(int index) const {
  const AnimatorParameter* p = Parameter(index);
  return p && p->type == AnimatorParameterType::Float ? values_[static_cast<size_t>(index)].f : 0.0f;
}

int AnimatorPlayer::GetInteger(int index) const {
  const AnimatorParameter* p = Parameter(index);
  return p && p->type == AnimatorParameterType::Int ? values_[static_cast<size_t>(index)].i : 0;
}

bool AnimatorPlayer::GetBool(int index) const {
  const AnimatorParameter* p = Parameter(index);
  return p && (p->type == AnimatorParameterType::Bool || p->type == AnimatorParameterType::Trigger) &&
         values_[static_cast<size_t>(index)].b;
}

// ---- Layers -------------------------------------------------------------------------------

int AnimatorPlayer::FindLayer(std::string_view name) const {
  const AnimatorController* g = Graph();
  return g ? g->FindLayer(name) : -1;
}

// A weight that is not finite is ignored and the old one stays; others are clamped, so 1.5 becomes
// 1. Step does not use the weight of layer 0 for root motion.
void AnimatorPlayer::SetLayerWeight(int layer, float weight) {
  if (layer < 0 || layer >= LayerCount()) return;
  if (!std::isfinite(weight)) return;
  layers_[static_cast<size_t>(layer)].weight = Clamp01(weight);
}

float AnimatorPlayer::GetLayerWeight(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return 0;
  return layers_[static_cast<size_t>(layer)].weight;
}

// Returns the lowest layer that has the state. A full-path hash includes the layer name, so it can
// single out a layer when several have a state of the same name.
int AnimatorPlayer::FindLayerOfState(int stateHash) const {
  for (int i = 0; i < LayerCount(); ++i)
    if (FindState(i, stateHash) >= 0) return i;
  return -1;
}

int AnimatorPlayer::FindState(int layer, int stateHash) const {
  if (layer < 0 || layer >= LayerCount()) return -1;
  return Graph()->layers[static_cast<size_t>(layer)].FindState(stateHash);
}

// ---- Motions ------------------------------------------------------------------------------

float AnimatorPlayer::Flatten(const Motion& m, float weight, std::vector<Leaf>* out, int depth) const {
  // Walks a motion down to its clips, adds each to out with its share of the whole, and returns
  // the blended length in seconds. A null out asks for the length alone. A clip slot takes
  // precedence over a tree. Where there is nothing to play the length is 1, so that Advance still
  // has something to divide by.
  if (m.clip >= 0) {
    const AnimationClip* c = m.clip < static_cast<int>(clips_.size()) ? clips_[static_cast<size_t>(m.clip)] : nullptr;
    if (!c) return 1;
    if (out) out->push_back({c, weight});
    return c->length;
  }
  if (!m.tree || depth >= static_cast<int>(weightStack_.size())) return 1;
  const BlendTree& tree = *m.tree;
  const float x = tree.parameterX >= 0 ? values_[static_cast<size_t>(tree.parameterX)].f : 0.0f;
  const float y = tree.parameterY >= 0 ? values_[static_cast<size_t>(tree.parameterY)].f : 0.0f;
  // Each depth has its own buffer, because the loop below still reads this level's weights after a
  // child tree has filled the next one.
  std::vector<float>& w = weightStack_[static_cast<size_t>(depth)];
  // A tree is flattened several times a frame with the same parameters: weigh it once.
  WeightKey& key = weightKeys_[static_cast<size_t>(depth)];
  // Sibling trees at the same depth share one cache entry and replace each other's weights, so a
  // change of tree has to miss as well as a change of parameters.
  if (key.tree != &tree || key.x != x || key.y != y || w.size() != tree.children.size()) {
    ComputeBlendWeights(tree, x, y, w);
    key = {&tree, x, y};
  }
  float length = 0;
  for (size_t i = 0; i < tree.children.size(); ++i) {
    // A child without weight adds neither a leaf nor length.
    if (w[i] <= 0) continue;
    const BlendTreeChild& child = tree.children[i];
    // Lengths are averaged by weight after time scaling. Weights 0.25 and 0.75 over clips of 1 s
    // and 2 s give 1.75 s; with timeScale 2 on the second they give 0.25 + 0.75 = 1 s. Leaf
    // weights multiply on the way down, so half of a half arrives as 0.25.
    length += w[i] * Flatten(child.motion, weight * w[i], out, depth + 1) / child.timeScale;
  }
  return length > 0 ? length : 1;
}

float AnimatorPlayer::MotionLength(const Motion& m) const { return Flatten(m, 1, nullptr); }

// The product may be negative, which makes Advance move the state's time backwards: speed 2 with a
// parameter of -0.5 gives -1.
float AnimatorPlayer::StateSpeed(const AnimatorState& s) const {
  const float mult = s.speedParameter >= 0 ? values_[static_cast<size_t>(s.speedParameter)].f : 1.0f;
  return s.speed * mult;
}

// The state's own setting wins. Without it each clip follows its own flag, so one blend can mix
// looping and non-looping clips.
bool AnimatorPlayer::StateLoops(const AnimatorState& s, const AnimationClip* clip) const {
  if (s.loop) return *s.loop;
  return clip && clip->loop;
}

// The playing time of one pass whatever the direction: a 2 s motion at speed -4 takes 0.5 s.
// Transition durations given in lengths of the source state are multiplied by this.
float AnimatorPlayer::StateLengthSeconds(int layer, int state) const {
  const AnimatorState& s = StateOf(layer, state);
  const float len = MotionLength(s.motion);
  const float speed = std::fabs(StateSpeed(s));
  return speed > kMinSpeed ? len / speed : len;
}

// ---- Playing ------------------------------------------------------------------------------

void AnimatorPlayer::Note(AnimatorNotification::Kind kind, int layer, const Instance& inst) {
  // Turns off state notes only; Advance queues animation events itself, so they still arrive.
  if (!stateCallbacks_) return;
  AnimatorNotification n;
  n.kind = kind;
  n.layer = layer;
  n.state = inst.state;
  n.normalizedTime = inst.time;
  notes_.push_back(n);
}

// Overwrites the instance, so a caller replacing a playing state must note its exit first. The new
// serial lets Step recognise a state entered during the step, and fresh stays set until the first
// Advance.
void AnimatorPlayer::Enter(int layer, Instance& inst, int state, double time) {
  inst.state = state;
  inst.time = time;
  inst.serial = nextSerial_++;
  inst.fresh = true;
  Note(AnimatorNotification::Kind::StateEnter, layer, inst);
}

// Jumps to a state without a fade. Asking for a state that is already playing only moves its time,
// with no exit or enter notes. A time that is not finite means keep the current time, or start at
// 0 if the state has to be entered.
void AnimatorPlayer::Play(int layer, int state, float normalizedTime) {
  RefreshClips();
  if (layer < 0 || layer >= LayerCount()) return;
  if (state < 0 || state >= static_cast<int>(Graph()->layers[static_cast<size_t>(layer)].states.size())) return;
  LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  const bool keep = !std::isfinite(normalizedTime);
  using K = AnimatorNotification::Kind;
  if (L.inTransition) {
    L.inTransition = false;
    // The fade was already heading there, so it is completed at once: the source exits and the
    // destination goes on as the same instance.
    if (L.next.state == state) {
      Note(K::StateExit, layer, L.current);
      L.current = L.next;
      if (!keep) L.current.time = normalizedTime;
      return;
    }
    // The fade is abandoned, so its destination exits. The source either carries on, if it is the
    // state asked for, or exits further down.
    Note(K::StateExit, layer, L.next);
    if (L.current.state == state) {
      if (!keep) L.current.time = normalizedTime;
      return;
    }
  } else if (L.current.state == state) {
    if (!keep) L.current.time = normalizedTime;
    return;
  }
  Note(K::StateExit, layer, L.current);
  Enter(layer, L.current, state, keep ? 0.0 : normalizedTime);
}

// Unlike Play, fading to the state that is already current enters it again as a second instance.
void AnimatorPlayer::CrossFade(int layer, int state, float duration, bool fixedDuration, float offset) {
  RefreshClips();
  if (layer < 0 || layer >= LayerCount()) return;
  if (state < 0 || state >= static_cast<int>(Graph()->layers[static_cast<size_t>(layer)].states.size())) return;
  LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  // A layer holds just two instances, so a running fade is cut short and its destination becomes
  // the source of the new one.
  if (L.inTransition) {
    Note(AnimatorNotification::Kind::StateExit, layer, L.current);
    L.current = L.next;
    L.inTransition = false;
  }
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  // Measured on the source after the step above: a duration of 0.25 with a 2 s source gives 0.5 s.
  const float seconds = fixedDuration ? duration : duration * StateLengthSeconds(layer, L.current.state);
  BeginCrossFade(layer, state, seconds, std::isfinite(offset) ? offset : 0.0);
}

void AnimatorPlayer::BeginCrossFade(int layer, int state, float durationSeconds, double offset) {
  LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  // With no duration the switch is immediate. The exit is noted before Enter overwrites the
  // current instance. With a duration, the source goes on playing and exits when the fade ends.
  if (durationSeconds <= 0) {
    Note(AnimatorNotification::Kind::StateExit, layer, L.current);
    Enter(layer, L.current, state, offset);
    L.inTransition = false;
    return;
  }
  Enter(layer, L.next, state, offset);
  L.inTransition = true;
  L.elapsed = 0;
  L.duration = durationSeconds;
}

// All conditions must hold, and an empty list holds, which lets a transition run on exit time
// alone.
bool AnimatorPlayer::ConditionsHold(const AnimatorTransition& t) const {
  const AnimatorController& g = *Graph();
  for (const AnimatorCondition& c : t.conditions) {
    const ParamValue& v = values_[static_cast<size_t>(c.parameter)];
    const bool isInt = g.parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Int;
    const float num = isInt ? static_cast<float>(v.i) : v.f;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If: ok = v.b; break;
      case AnimatorConditionMode::IfNot: ok = !v.b; break;
      case AnimatorConditionMode::Greater: ok = num > c.threshold; break;
      case AnimatorConditionMode::Less: ok = num < c.threshold; break;
      case AnimatorConditionMode::Equals:
        // For an Int the threshold is rounded to the nearest whole number, so 2.6 equals 3.
        // Greater and Less use it unrounded, so 3 is also greater than 2.6. Floats must match
        // exactly.
        ok = isInt ? v.i == static_cast<int>(std::lround(c.threshold)) : v.f == c.threshold;
        break;
      case AnimatorConditionMode::NotEqual:
        ok = isInt ? v.i != static_cast<int>(std::lround(c.threshold)) : v.f != c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool AnimatorPlayer::ExitTimeReached(const AnimatorTransition& t, double n0, double n1) const {
  if (!t.hasExitTime) return true;
  const double e = t.exitTime;
  // From 1 upwards the test stays true once passed, so a transition can wait beyond its exit time
  // for its conditions.
  if (e >= 1) return n1 >= e;
  // Once per loop: some e + k (k >= 0) lies in (n0, n1].
  const double last = std::floor(n1 - e);
  // With exitTime 0.75, going from 1.7 to 1.8 gives floor(1.05) = 1 against floor(0.95) + 1 = 1,
  // so it passes; from 1.8 to 1.9 it is 1 against 2 and does not. The first test rejects times
  // before the first loop's exit point. Time running backwards does not pass.
  return last >= 0 && last >= std::floor(n0 - e) + 1;
}

// Triggers are used up only when their transition is taken. Step handles layers in order, so a
// trigger taken by one layer is already unset when the later layers test it.
void AnimatorPlayer::StartTransition(int layer, const AnimatorTransition& t) {
  const AnimatorController& g = *Graph();
  for (const AnimatorCondition& c : t.conditions)
    if (g.parameters[static_cast<size_t>(c.parameter)].type == AnimatorParameterType::Trigger)
      values_[static_cast<size_t>(c.parameter)].b = false;
  const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  // Has to be computed first, since BeginCrossFade may replace the current instance.
  const float seconds = t.hasFixedDuration ? t.duration : t.duration * StateLengthSeconds(layer, L.current.state);
  BeginCrossFade(layer, t.destination, seconds, t.offset);
}

void AnimatorPlayer::Advance(int layer, Instance& inst, float dt, float weight, double& n0, Vec3& dp, Vec3& de,
                             float& rootWeight) {
  // Moves one instance on by dt, adds its root motion to dp and de scaled by weight, and queues
  // the events it crossed. n0 returns the time before the move, which the exit-time test needs.
  const AnimatorState& s = StateOf(layer, inst.state);
  leaves_.clear();
  const float length = Flatten(s.motion, 1, &leaves_);
  const float speed = StateSpeed(s);
  n0 = inst.time;
  // Time counts passes of the motion, not seconds: 0.5 s at speed 1 over a 2 s motion adds 0.25.
  inst.time += static_cast<double>(dt) * speed / length;
  const double n1 = inst.time;
  const bool fresh = inst.fresh;
  inst.fresh = false;
  // A state without clips still keeps time, but adds nothing to rootWeight, so the caller can tell
  // no motion from a motion of zero.
  if (leaves_.empty()) return;
  // Events come from the strongest clip only, so a blend of two walks does not step twice.
  const Leaf* strongest = &leaves_.front();
  for (const Leaf& leaf : leaves_) {
    // The strict comparison lets the earlier leaf win a tie. The choice is made per instance, so
    // during a fade the source and the destination each send events.
    if (leaf.weight > strongest->weight) strongest = &leaf;
    const float active = leaf.clip->ActiveSeconds(static_cast<float>(n0), static_cast<float>(n1), StateLoops(s, leaf.clip));
    dp += leaf.clip->rootVelocity * (active * leaf.weight * weight);
    de += leaf.clip->rootAngularVelocity * (active * leaf.weight * weight);
  }
  rootWeight += weight;
  const AnimationClip* clip = strongest->clip;
  if (!clip->events.empty()) {
    clip->CrossedEvents(static_cast<float>(n0), static_cast<float>(n1), StateLoops(s, clip), fresh,
                        [&](const AnimationEvent& e) {
                          AnimatorNotification n;
                          n.kind = AnimatorNotification::Kind::Event;
                          n.layer = layer;
                          n.state = inst.state;
                          // The time at the end of this step, not the event's own position in the
                          // clip.
                          n.normalizedTime = inst.time;
                          n.clip = clip;
                          // The note holds pointers to the clip and the event rather than copies,
                          // so both have to stay alive until it is read.
                          n.event = &e;
                          notes_.push_back(n);
                        });
  }
}

void AnimatorPlayer::Step(float dt) {
  // Cleared ahead of the early return, so a step without a controller or with a bad dt reports no
  // motion instead of repeating the last one.
  rootDelta_ = {};
  rootDeltaEuler_ = {};
  RefreshClips();
  const AnimatorController* g = Graph();
  if (!g || !std::isfinite(dt)) return;
  using K = AnimatorNotification::Kind;
  // Instances entered from here on get this serial or a higher one, which is how the end of the
  // loop knows them.
  const std::uint64_t stepSerial = nextSerial_;
  Vec3 totalP, totalE;
  for (size_t li = 0; li < layers_.size(); ++li) {
    const int layer = static_cast<int>(li);
    LayerRuntime& L = layers_[li];
    const AnimatorLayer& desc = g->layers[li];
    float tw = 0;
    if (L.inTransition) {
      // The fade moves forward even when dt is negative.
      L.elapsed += std::fabs(dt);
      tw = L.duration > 0 ? Clamp01(L.elapsed / L.duration) : 1.0f;
    }
    Vec3 dp, de;
    float rootWeight = 0;
    double c0 = 0, nn0 = 0;
    Advance(layer, L.current, dt, 1 - tw, c0, dp, de, rootWeight);
    if (L.inTransition) Advance(layer, L.next, dt, tw, nn0, dp, de, rootWeight);

    // A masked layer moves the root only when maskRoot allows it. The test on rootWeight also
    // guards the divisions below.
    if ((!desc.hasMask || desc.maskRoot) && rootWeight > 0) {
      const float lw = li == 0 ? 1.0f : L.weight;
      if (desc.blending == AnimatorLayerBlending::Additive) {
        totalP += dp * lw;
        totalE += de * lw;
      } else {
        // Dividing by rootWeight gives the average motion of the instances that have clips, and
        // the weight then decides how far it replaces the layers below. Three quarters into a fade
        // to an empty state rootWeight is 0.25, so a full-weight layer takes a quarter of its own
        // motion and keeps three quarters of what was there.
        const float a = Clamp01(rootWeight) * lw;
        totalP = Vec3::LerpUnclamped(totalP, dp / rootWeight, a);
        totalE = Vec3::LerpUnclamped(totalE, de / rootWeight, a);
      }
    }

    // Transitions are looked for only when no fade is running, so they cannot interrupt one, and
    // the step that ends a fade does not start another.
    if (L.inTransition && L.elapsed >= L.duration) {
      Note(K::StateExit, layer, L.current);
      L.current = L.next;
      L.inTransition = false;
    } else if (!L.inTransition) {
      const double c1 = L.current.time;
      const AnimatorTransition* chosen = nullptr;
      // Any State transitions are tried before the state's own, and in both lists the first match
      // wins, so their order in the graph is their priority.
      for (const AnimatorTransition& t : desc.anyStateTransitions) {
        if (!t.canTransitionToSelf && t.destination == L.current.state) continue;
        if (ExitTimeReached(t, c0, c1) && ConditionsHold(t)) {
          chosen = &t;
          break;
        }
      }
      if (!chosen)
        for (const AnimatorTransition& t : StateOf(layer, L.current.state).transitions)
          if (ExitTimeReached(t, c0, c1) && ConditionsHold(t)) {
            chosen = &t;
            break;
          }
      if (chosen) StartTransition(layer, *chosen);
    }
    // A state entered during this step is left out. One entered by Play or CrossFade between steps
    // has an older serial and does get its update.
    if (L.current.serial < stepSerial) Note(K::StateUpdate, layer, L.current);
    if (L.inTransition && L.next.serial < stepSerial) Note(K::StateUpdate, layer, L.next);
  }
  rootDelta_ = totalP;
  rootDeltaEuler_ = totalE;
}

// ---- State --------------------------------------------------------------------------------

AnimatorStateInfo AnimatorPlayer::StateInfo(int layer, int state, double normalizedTime) const {
  // For a missing controller or a bad index the info goes back without valid being set.
  AnimatorStateInfo info;
  const AnimatorController* g = Graph();
  if (!g || layer < 0 || layer >= LayerCount()) return info;
  const AnimatorLayer& desc = g->layers[static_cast<size_t>(layer)];
  if (state < 0 || state >= static_cast<int>(desc.states.size())) return info;
  RefreshClips();
  const AnimatorState& s = desc.states[static_cast<size_t>(state)];
  info.valid = true;
  info.layer = layer;
  info.stateIndex = state;
  info.name = s.name;
  info.tag = s.tag;
  info.layerName = desc.name;
  info.nameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  info.tagHash = s.tagHash;
  info.normalizedTime = static_cast<float>(normalizedTime);
  info.speed = s.speed;
  info.speedMultiplier = s.speedParameter >= 0 ? values_[static_cast<size_t>(s.speedParameter)].f : 1.0f;
  lengthLeaves_.clear();
  const float len = Flatten(s.motion, 1, &lengthLeaves_);
  const float speed = std::fabs(s.speed * info.speedMultiplier);
  // The length in seconds at the current speed, found in the same way as in StateLengthSeconds.
  info.length = speed > kMinSpeed ? len / speed : len;
  // When the state has no setting of its own, a blend reports the loop flag of its first clip that
  // has weight.
  info.loop = StateLoops(s, lengthLeaves_.empty() ? nullptr : lengthLeaves_.front().clip);
  return info;
}

AnimatorStateInfo AnimatorPlayer::CurrentStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  return StateInfo(layer, L.current.state, L.current.time);
}

AnimatorStateInfo AnimatorPlayer::NextStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  // After a fade, next still holds old data, so it must not be read unless a transition is
  // running.
  if (!L.inTransition) return {};
  return StateInfo(layer, L.next.state, L.next.time);
}

AnimatorTransitionInfo AnimatorPlayer::TransitionInfo(int layer) const {
  AnimatorTransitionInfo info;
  if (layer < 0 || layer >= LayerCount()) return info;
  const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  if (!L.inTransition) return info;
  info.valid = true;
  info.duration = L.duration;
  info.normalizedTime = L.duration > 0 ? Clamp01(L.elapsed / L.duration) : 1.0f;
  return info;
}

bool AnimatorPlayer::IsInTransition(int layer) const {
  return layer >= 0 && layer < LayerCount() && layers_[static_cast<size_t>(layer)].inTransition;
}

// Replaces the contents of out with the clips to sample for one layer and their shares: a fade at
// 0.25 over a leaf of 0.5 gives 0.125 on the destination side. The layer's own weight, blending
// and mask are not applied here and are left to the caller.
void AnimatorPlayer::LayerPoseLeaves(int layer, std::vector<AnimatorPoseLeaf>& out) const {
  out.clear();
  if (layer < 0 || layer >= LayerCount()) return;
  RefreshClips();
  const LayerRuntime& L = layers_[static_cast<size_t>(layer)];
  // The same fade factor as in Step, so the pose and the root motion blend alike.
  const float tw = L.inTransition ? (L.duration > 0 ? Clamp01(L.elapsed / L.duration) : 1.0f) : 0.0f;
  auto add = [&](const Instance& inst, float w) {
    if (w <= 0) return;
    const AnimatorState& s = StateOf(layer, inst.state);
    lengthLeaves_.clear();
    Flatten(s.motion, 1, &lengthLeaves_);
    for (const Leaf& leaf : lengthLeaves_)
      out.push_back({leaf.clip, leaf.clip->SampleTime(static_cast<float>(inst.time), StateLoops(s, leaf.clip)),
                     w * leaf.weight});
  };
  add(L.current, 1 - tw);
  if (L.inTransition) add(L.next, tw);
}

}  // namespace eng
