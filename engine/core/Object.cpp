/*
 * Implements game objects, the components they own and the transform tree that places them. World
 * placement and the active state are not cached: both are worked out by walking up the parent
 * links. Changes that affect component callbacks are handed to the Runtime, along with the active
 * state from before the change. Each transform also counts the tracked transforms in its subtree,
 * so that queueing changes can skip branches without any; these counts must be corrected whenever
 * a parent link changes.
 */
#include "engine/core/Object.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {

// ---- Component ------------------------------------------------------------------------------

Transform& Component::GetTransform() const { return gameObject_->GetTransform(); }
Runtime& Component::GetRuntime() const { return gameObject_->GetRuntime(); }

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroying_ && gameObject_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  // A component that cannot be disabled ignores calls in both directions.
  if (!canBeDisabled_ || enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, but the runtime is told only if the component has awoken, is not
  // being destroyed and its object is active.
  if (destroying_ || !awoken_ || !gameObject_->ActiveInHierarchy()) return;
  Runtime& rt = GetRuntime();
  if (enabled)
    rt.EnableComponent(*this);
  else
    rt.DisableComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) { return GetRuntime().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutine(const RoutineHandle& handle) { GetRuntime().StopRoutine(handle); }
void Component::StopAllRoutines() { GetRuntime().StopRoutinesOf(*this); }

// ---- GameObject -----------------------------------------------------------------------------

GameObject::GameObject(Runtime& rt, std::string name) : runtime_(&rt), name_(std::move(name)) {}

// Later components go first. reset leaves null slots instead of shrinking the vector, so the
// iterators stay valid. Clearing here, in the body, lets the transform's destructor still reach
// the runtime through this object.
GameObject::~GameObject() {
  // Components go before the object; the transform last, as others may look at it.
  for (auto it = components_.rbegin(); it != components_.rend(); ++it)
    if (it->get() != transform_) it->reset();
  components_.clear();
}

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("layer {} refused for '{}' (0..31)", layer, name_);
    return;
  }
  // The runtime's counter moves only on a real change, not when the same layer is set again.
  if (layer_ != layer) ++runtime_->layerChanges_;
  layer_ = layer;
}

void GameObject::SetLayerRecursively(int layer) {
  SetLayer(layer);
  const Transform& t = GetTransform();
  for (int i = 0; i < t.ChildCount(); ++i) t.GetChild(i)->GetGameObject().SetLayerRecursively(layer);
}

// One inactive ancestor makes the whole branch inactive. An object whose transform is not set yet
// is judged by its own flag.
bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* go = this; go;) {
    if (!go->activeSelf_) return false;
    const Transform* p = go->transform_ ? go->transform_->Parent() : nullptr;
    go = p ? &p->GetGameObject() : nullptr;
  }
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Must be read before the flag changes, as UpdateActiveState needs the earlier state.
  const bool was = ActiveInHierarchy();
  activeSelf_ = active;
  runtime_->UpdateActiveState(*this, was);
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> c, unsigned char hooks) {
  Component& ref = *c;
  // The back-pointer and hooks are set before registration, so the runtime receives a complete
  // component. ref stays valid after the move because only the owning pointer moves.
  ref.gameObject_ = this;
  ref.hooks_ = hooks;
  components_.push_back(std::move(c));
  // The stamp comes from a counter shared by the whole runtime, not one per object.
  componentsVersion_ = ++runtime_->componentChanges_;
  runtime_->RegisterComponent(ref);
  // During construction waking is postponed and the object is noted instead, once per attached
  // component.
  if (runtime_->constructing_ > 0)
    runtime_->constructed_.emplace_back(this);
  else if (!destroying_ && ActiveInHierarchy())
    runtime_->WakeComponent(ref);
  return ref;
}

// ---- Transform ------------------------------------------------------------------------------

void Transform::canBeDisabledForTransform() { canBeDisabled_ = false; }

// Each ancestor scales, rotates, then translates the point. With a local position of (1,0,0) under
// an unrotated parent at (10,0,0) with scale 2, the result is (12,0,0).
Vec3 Transform::Position() const {
  Vec3 p = localPosition_;
  for (const Transform* t = parent_; t; t = t->parent_)
    p = t->localRotation_ * Vec3::Scale(t->localScale_, p) + t->localPosition_;
  return p;
}

Quat Transform::Rotation() const {
  Quat q = localRotation_;
  // The parent goes on the left because a product applies its right operand first.
  for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
  return q;
}

// A per-axis product that ignores rotation, so it is only approximate for a rotated child of an
// unevenly scaled parent.
Vec3 Transform::LossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vec3::Scale(t->localScale_, s);
  return s;
}

void Transform::SetPosition(Vec3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  Changed();
}

void Transform::SetRotation(Quat q) {
  q = q.Normalized();
  // Solves parent * local = q for local; normalising again keeps rounding errors from building up.
  localRotation_ = parent_ ? (Quat::Inverse(parent_->Rotation()) * q).Normalized() : q;
  Changed();
}

// Gives the same result as the two setters but calls Changed once.
void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  q = q.Normalized();
  localRotation_ = parent_ ? (Quat::Inverse(parent_->Rotation()) * q).Normalized() : q;
  Changed();
}

namespace {
// An axis scaled to zero cannot be inverted, so it yields 0 instead of infinity or NaN.
float SafeDiv(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
Vec3 SafeDiv(Vec3 a, Vec3 b) { return {SafeDiv(a.x, b.x), SafeDiv(a.y, b.y), SafeDiv(a.z, b.z)}; }
}  // namespace

Vec3 Transform::TransformPoint(Vec3 p) const {
  for (const Transform* t = this; t; t = t->parent_)
    p = t->localRotation_ * Vec3::Scale(t->localScale_, p) + t->localPosition_;
  return p;
}

// Undoes the root's transform first, then each level down, reversing translation, rotation and
// scale. Under a root at (10,0,0) with scale 2, (12,0,0) becomes (1,0,0).
Vec3 Transform::InverseTransformPoint(Vec3 p) const {
  if (parent_) p = parent_->InverseTransformPoint(p);
  return SafeDiv(Quat::Inverse(localRotation_) * (p - localPosition_), localScale_);
}

// Leaves out translation, as a vector has no position, but still applies scale.
Vec3 Transform::TransformVector(Vec3 v) const {
  for (const Transform* t = this; t; t = t->parent_) v = t->localRotation_ * Vec3::Scale(t->localScale_, v);
  return v;
}

Vec3 Transform::InverseTransformVector(Vec3 v) const {
  if (parent_) v = parent_->InverseTransformVector(v);
  return SafeDiv(Quat::Inverse(localRotation_) * v, localScale_);
}

void Transform::Translate(Vec3 delta, Space space) {
  SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vec3 euler, Space space) {
  const Quat r = Quat::Euler(euler);
  // Multiplying on the right turns about the object's own axes; multiplying the world rotation on
  // the left turns about the world axes.
  if (space == Space::Self)
    SetLocalRotation(localRotation_ * r);
  else
    SetRotation(r * Rotation());
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
  const Quat q = Quat::AngleAxis(degrees, axis);
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  const Vec3 d = target - Position();
  // Within 1e-6 units there is no usable direction, so the current rotation is kept; LookRotation
  // would give identity for a zero vector.
  if (d.SqrMagnitude() < 1e-12f) return;
  SetRotation(Quat::LookRotation(d, up));
}

// Edits only the child list; the caller must update the child's parent_.
void Transform::DetachChild(Transform* child) { std::erase(children_, child); }

Transform::~Transform() {
  if (queued_) GetRuntime().ForgetChangedTransform(this);
  // Takes this subtree's count out of the ancestors, which therefore must still be alive.
  if (trackedBelow_ != 0 && parent_) AddTrackedAbove(-static_cast<std::int64_t>(trackedBelow_));
}

// trackedBelow_ includes the transform itself. Calls add up, so each needs its own Untrack.
void Transform::Track() {
  ++tracked_;
  ++trackedBelow_;
  AddTrackedAbove(1);
}

void Transform::Untrack() {
  // A surplus call is ignored, which keeps the unsigned counts from wrapping.
  if (tracked_ == 0) return;
  --tracked_;
  --trackedBelow_;
  AddTrackedAbove(-1);
}

void Transform::AddTrackedAbove(std::int64_t delta) {
  for (Transform* t = parent_; t; t = t->parent_)
    t->trackedBelow_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(t->trackedBelow_) + delta);
}

void Transform::QueueTracked() {
  // queued_ keeps a transform from entering the list twice.
  if (tracked_ != 0 && !queued_) {
    queued_ = true;
    GetRuntime().changedTransforms_.push_back(this);
  }
  for (Transform* c : children_)
    if (c->trackedBelow_ != 0) c->QueueTracked();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  GameObject& go = GetGameObject();
  // A cycle would make every walk up the parents endless.
  if (parent && (parent == this || parent->IsChildOf(this))) {
    Log::Error("'{}' cannot become a child of its own descendant '{}'", go.Name(), parent->GetGameObject().Name());
    return;
  }
  if (parent && &parent->GetRuntime() != &GetRuntime()) {
    Log::Error("'{}' cannot be parented to an object of another runtime", go.Name());
    return;
  }
  // The old state and world values must be captured before the links change, since they depend on
  // the parents.
  const bool wasActive = go.ActiveInHierarchy();
  const Vec3 worldPos = Position();
  const Quat worldRot = Rotation();
  const Vec3 worldScale = LossyScale();
  const std::int64_t tracked = trackedBelow_;
  // AddTrackedAbove follows parent_, so the count leaves the old ancestors before the link changes
  // and joins the new ones afterwards.
  if (tracked) AddTrackedAbove(-tracked);
  if (parent_) parent_->DetachChild(this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (tracked) AddTrackedAbove(tracked);
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    // A world scale of 2 under a parent of scale 4 becomes a local scale of 0.5.
    localScale_ = parent_ ? SafeDiv(worldScale, parent_->LossyScale()) : worldScale;
  }
  // Needed even after the setters, as the scale was written directly, and when local values are
  // kept no setter ran.
  Changed();
  Runtime& rt = GetRuntime();
  if (parent_) rt.MoveToScene(go, parent_->GetGameObject().SceneHandle());
  rt.UpdateActiveState(go, wasActive);
  // Tell every component below.
  std::vector<Transform*> stack{this};
  // Covers the moved object as well as its descendants.
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    for (auto& c : t->GetGameObject().Components())
      if (!c->IsDestroying()) rt.Call(*c, &Component::OnTransformParentChanged, "OnTransformParentChanged");
    for (Transform* ch : t->children_) stack.push_back(ch);
  }
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// A transform counts as a child of itself, which SetParent's check allows for.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == ancestor) return true;
  return false;
}

Transform* Transform::GetChild(int i) const {
  if (i < 0 || i >= ChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(i)];
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  std::erase(v, this);
  // The range is taken after removal. Moving A to 2 in A, B, C leaves B, C and gives B, C, A.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(parent_ ? static_cast<int>(parent_->children_.size()) : 0); }

// Each path part picks the first direct child with that name and never goes back to try a
// namesake. An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->GetGameObject().Name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    t = next;
    // Must leave here: npos + 1 wraps to 0, so the same part would be searched again.
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return t == this ? nullptr : const_cast<Transform*>(t);
}

// Searches depth first, so a match deep under the first child wins over a direct second child.
Transform* Transform::FindDeep(std::string_view name) const {
  for (Transform* c : children_) {
    if (c->GetGameObject().Name() == name) return c;
    if (Transform* f = c->FindDeep(name)) return f;
  }
  return nullptr;
}

}  // namespace eng
