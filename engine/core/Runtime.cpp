/*
 * Drives scene objects through time: builds them, calls their component hooks, advances the clock
 * and frees what was destroyed. Step fixes the order of a frame: pending starts, fixed steps,
 * Update, routines, LateUpdate, end-of-frame routines, then deferred destruction. Destroy marks
 * and queues, while FlushDestroyed runs the final callbacks and frees the memory. Hook lists get
 * null entries where components leave, so a loop's indices stay valid until CompactLists closes
 * the gaps. The lifecycle hooks go through Call, which logs exceptions so that one component
 * cannot cut a step short.
 */
#include "engine/core/Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "engine/core/Log.h"

namespace eng {
namespace {
// Held per thread: a Scope on one thread does not change what Current() gives on another.
thread_local Runtime* tCurrent = nullptr;
}  // namespace

// ---- Current runtime ------------------------------------------------------------------------

Runtime& Runtime::Current() {
  if (!tCurrent) {
    std::fprintf(stderr, "fatal: a per-runtime value was used while no runtime was current\n");
    std::abort();
  }
  return *tCurrent;
}
Runtime* Runtime::CurrentOrNull() { return tCurrent; }

// Scopes nest. Each one restores the runtime that was current before it, so they must end in
// reverse order of creation.
Runtime::Scope::Scope(Runtime& rt) : previous_(tCurrent) { tCurrent = &rt; }
Runtime::Scope::~Scope() { tCurrent = previous_; }

// ---- Construction ---------------------------------------------------------------------------

Runtime::Runtime() : Runtime(Options{}) {}

// The seed is read from the member options_ because the parameter has already been moved from, so
// options_ must be declared before rng_.
Runtime::Runtime(Options options) : options_(std::move(options)), rng_(options_.seed), scenes_(*this) {
  clock_.SetFixedDeltaTime(options_.fixedDeltaTime);
}

Runtime::~Runtime() {
  Scope scope(*this);
  // Subsystems shut down while the objects still exist, but stay allocated until the last
  // OnDisable and OnDestroy calls and the routine frames are done, since that code may still refer
  // to them.
  for (auto& s : subsystems_) s->Shutdown();
  DestroyAllObjects();
  for (auto& r : routines_) r->DestroyFrames();
  routines_.clear();
  // Subsystems and statics go in reverse order of creation.
  while (!subsystems_.empty()) subsystems_.pop_back();
  subsystemIndex_.clear();
  while (!statics_.empty()) statics_.pop_back();
}

void Runtime::DestroyAllObjects() {
  // Queuing the roots is enough: Destroy marks the tree below each one, and FlushDestroyed
  // collects the children through their parents.
  for (auto& go : objects_)
    if (!go->GetTransform().Parent()) Destroy(go.get());
  FlushDestroyed();
}

// ---- Callbacks ------------------------------------------------------------------------------

void Runtime::Call(Component& c, void (Component::*fn)(), const char* what) {
  try {
    (c.*fn)();
  } catch (const std::exception& e) {
    Log::Exception(fmt::format("{} of '{}': {}", what, c.GetGameObject().Name(), e.what()));
  } catch (...) {
    Log::Exception(fmt::format("{} of '{}': unknown exception", what, c.GetGameObject().Name()));
  }
}

void Runtime::RegisterComponent(Component& c) {
  for (int h = 0; h < 3; ++h) {
    // Bit h selects list h. With hooks_ at 6 (Update and LateUpdate) the component joins lists 1
    // and 2 and remembers its slot in each, so that it can be removed without a search.
    if (c.hooks_ & (1u << h)) {
      c.hookIndex_[h] = static_cast<std::uint32_t>(hookLists_[h].size());
      hookLists_[h].push_back(&c);
    }
  }
}

void Runtime::WakeComponent(Component& c) {
  if (c.destroying_) return;
  if (!c.awoken_) {
    // Set before the call, so that an Awake which leads back here does not run twice.
    c.awoken_ = true;
    Call(c, &Component::Awake, "Awake");
  }
  // Awake may have disabled, deactivated or destroyed the component, or already caused its
  // OnEnable, so all of this is tested afterwards.
  if (c.enabled_ && !c.enabledCalled_ && !c.destroying_ && c.GetGameObject().ActiveInHierarchy()) EnableComponent(c);
}

void Runtime::EnableComponent(Component& c) {
  if (c.enabledCalled_) return;
  c.enabledCalled_ = true;
  Call(c, &Component::OnEnable, "OnEnable");
  if (!c.started_) QueueStart(c);
}

void Runtime::DisableComponent(Component& c) {
  // enabledCalled_ pairs the two hooks: a component that never got OnEnable gets no OnDisable, and
  // repeated calls do nothing.
  if (!c.enabledCalled_) return;
  c.enabledCalled_ = false;
  Call(c, &Component::OnDisable, "OnDisable");
}

void Runtime::QueueStart(Component& c) {
  if (c.queuedForStart_) return;
  c.queuedForStart_ = true;
  pendingStart_.emplace_back(&c);
}

void Runtime::RunPendingStarts() {
  if (pendingStart_.empty()) return;
  // The queue is swapped out first, so components enabled by a Start wait for the next call
  // instead of growing the list being walked. Refs are held because a queued component may be
  // freed before its turn.
  std::vector<Ref<Component>> batch;
  batch.swap(pendingStart_);
  for (auto& ref : batch) {
    Component* c = ref.Get();
    if (!c) continue;
    c->queuedForStart_ = false;
    if (c->started_ || c->destroying_) continue;
    // A component disabled before its start is queued again when enabled.
    if (!c->enabledCalled_) continue;
    c->started_ = true;
    Call(*c, &Component::Start, "Start");
  }
}

void Runtime::RunHook(unsigned char hook) {
  int h = hook == kHookFixedUpdate ? 0 : (hook == kHookUpdate ? 1 : 2);
  void (Component::*fn)() = h == 0 ? &Component::FixedUpdate : (h == 1 ? &Component::Update : &Component::LateUpdate);
  const char* name = h == 0 ? "FixedUpdate" : (h == 1 ? "Update" : "LateUpdate");
  auto& list = hookLists_[h];
  // The count is fixed and the list is indexed anew each time, so a hook may add components during
  // the loop; they land beyond n and are first visited in the next run.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // A null entry is the slot of a freed component. The other tests are made at the moment of the
    // call, so a component disabled or destroyed by an earlier one in this loop is skipped.
    if (!c || !c->started_ || !c->enabledCalled_ || c->destroying_) continue;
    Call(*c, fn, name);
  }
}

void Runtime::CompactLists() {
  if (!listsDirty_) return;
  for (int h = 0; h < 3; ++h) {
    auto& list = hookLists_[h];
    std::erase(list, nullptr);
    // Closing the gaps keeps the order but shifts later entries. Without new indices, freeing a
    // component would clear another one's slot.
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->hookIndex_[h] = static_cast<std::uint32_t>(i);
  }
  listsDirty_ = false;
}

// ---- Activation -----------------------------------------------------------------------------

void Runtime::WakeTree(GameObject& root) {
  if (root.destroying_ || !root.ActiveInHierarchy()) return;
  // Components may add children while waking: walk by index over a snapshot of each level.
  for (std::size_t i = 0; i < root.components_.size(); ++i) WakeComponent(*root.components_[i]);
  std::vector<Transform*> children = root.GetTransform().children_;
  for (Transform* ch : children) WakeTree(ch->GetGameObject());
}

void Runtime::UpdateActiveState(GameObject& root, bool wasActive) {
  if (constructing_ > 0) return;  // the tree is woken when construction ends
  const bool now = root.ActiveInHierarchy();
  // wasActive is the state from before the change. An object set active under an inactive parent
  // stays inactive in the hierarchy, so nothing is called.
  if (now == wasActive || root.destroying_) return;
  if (now) {
    WakeTree(root);
    return;
  }
  // Deactivated: every component that was running gets OnDisable and loses its routines.
  std::vector<GameObject*> stack{&root};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    if (go != &root && !go->activeSelf_) continue;  // was already inactive below
    for (std::size_t i = 0; i < go->components_.size(); ++i) {
      Component& c = *go->components_[i];
      DisableComponent(c);
      StopRoutinesOf(c);
    }
    for (Transform* ch : go->GetTransform().children_) stack.push_back(&ch->GetGameObject());
  }
}

// ---- Objects --------------------------------------------------------------------------------

GameObject& Runtime::CreateObject(std::string name, Transform* parent) {
  auto owned = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
  GameObject& go = *owned;
  go.index_ = objects_.size();
  go.scene_ = scenes_.activeHandle_;
  objects_.push_back(std::move(owned));
  auto t = std::make_unique<Transform>();
  go.transform_ = t.get();
  // The transform needs no waking.
  t->awoken_ = true;
  t->enabledCalled_ = true;
  t->started_ = true;
  t->gameObject_ = &go;
  go.components_.push_back(std::move(t));
  go.componentsVersion_ = ++componentChanges_;
  if (constructing_ > 0) constructed_.emplace_back(&go);
  if (parent) go.transform_->SetParent(parent, false);
  return go;
}

void Runtime::BeginConstruction() { ++constructing_; }

void Runtime::EndConstruction() {
  // Only the outermost end wakes anything. An Instantiate inside a template's builder takes the
  // counter from 1 to 2 and back to 1, and its objects wake together with the outer tree.
  if (--constructing_ > 0) return;
  // Everything created or given components while building wakes now, in creation order.
  std::vector<Ref<GameObject>> built;
  // Swapped out because an Awake below may build more objects; those start an empty list and wake
  // at the end of their own construction.
  built.swap(constructed_);
  for (auto& r : built) {
    GameObject* go = r.Get();
    if (!go || go->destroying_ || !go->ActiveInHierarchy()) continue;
    for (std::size_t i = 0; i < go->components_.size(); ++i) WakeComponent(*go->components_[i]);
  }
}

// A std::exception from the callback is logged here, so EndConstruction still lowers the counter
// and the caller gets the object however far it was built.
GameObject& Runtime::Build(std::string name, const std::function<void(GameObject&)>& build, Transform* parent) {
  BeginConstruction();
  GameObject& go = CreateObject(std::move(name), parent);
  try {
    if (build) build(go);
  } catch (const std::exception& e) {
    Log::Exception(fmt::format("building '{}': {}", go.Name(), e.what()));
  }
  EndConstruction();
  return go;
}

GameObject* Runtime::Instantiate(std::string_view templateName, Vec3 position, Quat rotation, Transform* parent) {
  const TemplateBuilder* builder = templates_.Find(templateName);
  if (!builder) {
    Log::Error("no object template named '{}'", templateName);
    return nullptr;
  }
  bool failed = false;
  GameObject& go = Build(std::string(templateName), [&](GameObject& root) {
    root.GetTransform().SetPositionAndRotation(position, rotation);
    // Caught here and not left to Build, which would log the error without telling this function
    // that the template failed.
    try {
      (*builder)(root);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("template '{}': {}", templateName, e.what()));
      failed = true;
    }
  }, parent);
  if (failed) {
    // Unless an outer construction is still open, Build has already woken the part that was made,
    // so it goes through the normal teardown with OnDisable and OnDestroy.
    Destroy(&go);
    return nullptr;
  }
  return &go;
}

void Runtime::MarkDestroying(GameObject& go) {
  go.destroying_ = true;
  for (auto& c : go.components_) {
    c->destroying_ = true;
    StopRoutinesOf(*c);
  }
  // The whole tree is marked at once, though only its root gets queued; a later Destroy on a
  // descendant then returns early.
  for (Transform* ch : go.GetTransform().children_) MarkDestroying(ch->GetGameObject());
}

void Runtime::Destroy(GameObject* object) {
  if (!object || object->destroying_) return;
  MarkDestroying(*object);
  destroyQueue_.push_back(object);
}

void Runtime::Destroy(Component* component) {
  if (!component || component->destroying_) return;
  if (component == component->gameObject_->transform_) {
    Log::Error("the transform of '{}' cannot be destroyed; destroy the object", component->gameObject_->Name());
    return;
  }
  component->destroying_ = true;
  StopRoutinesOf(*component);
  componentDestroyQueue_.push_back(component);
}

void Runtime::Destroy(GameObject* object, float delaySeconds) {
  if (!object) return;
  if (delaySeconds <= 0) {
    Destroy(object);
    return;
  }
  // The due time counts game seconds: a delay of 3 at game time 12 is due at 15, later in real
  // time if the game is slowed. The Ref reads as none if the object goes earlier.
  timedDestroy_.push_back({clock_.GameTime() + delaySeconds, Ref<GameObject>(object)});
}

void Runtime::FreeObject(GameObject& go) {
  for (auto& c : go.components_)
    for (int h = 0; h < 3; ++h)
      if (c->hooks_ & (1u << h)) {
        hookLists_[h][c->hookIndex_[h]] = nullptr;
        listsDirty_ = true;
      }
  const std::size_t idx = go.index_;
  // Moves the last object into the gap instead of shifting the rest. Freeing index 1 of 5 puts
  // object 4 in slot 1, and its index_ must follow or its own removal would hit the wrong entry.
  if (idx != objects_.size() - 1) {
    std::swap(objects_[idx], objects_.back());
    objects_[idx]->index_ = idx;
  }
  // This frees the object, so go must not be used from here on.
  objects_.pop_back();
}

void Runtime::FlushDestroyed() {
  Scope scope(*this);
  // OnDisable and OnDestroy may destroy more objects or components; the loop goes on until both
  // queues stay empty.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    // Single components first: their objects are still whole.
    std::vector<Component*> comps;
    comps.swap(componentDestroyQueue_);
    for (Component* c : comps) {
      // Kept as a reference because the erase below frees c, while the object's version still has
      // to change afterwards.
      GameObject& go = *c->gameObject_;
      if (go.destroying_) continue;  // the whole object goes below
      DisableComponent(*c);
      if (c->awoken_) Call(*c, &Component::OnDestroy, "OnDestroy");
      for (int h = 0; h < 3; ++h)
        if (c->hooks_ & (1u << h)) {
          hookLists_[h][c->hookIndex_[h]] = nullptr;
          listsDirty_ = true;
        }
      auto it = std::find_if(go.components_.begin(), go.components_.end(),
                             [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
      if (it != go.components_.end()) go.components_.erase(it);
      go.componentsVersion_ = ++componentChanges_;
    }

    std::vector<GameObject*> roots;
    roots.swap(destroyQueue_);
    // Collect whole trees, parents before children; objects queued twice (a child whose
    // parent was destroyed too) are taken once.
    std::vector<GameObject*> order;
    for (GameObject* r : roots) {
      bool underOther = false;
      for (Transform* p = r->GetTransform().Parent(); p; p = p->Parent())
        if (std::find(roots.begin(), roots.end(), &p->GetGameObject()) != roots.end()) underOther = true;
      if (underOther) continue;
      std::vector<GameObject*> stack{r};
      while (!stack.empty()) {
        GameObject* go = stack.back();
        stack.pop_back();
        order.push_back(go);
        auto& ch = go->GetTransform().children_;
        // Pushed in reverse so that the first child is popped first: P with children A and B gives
        // P, A, B.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(&(*it)->GetGameObject());
      }
    }
    // OnDisable runs for the whole batch before the first OnDestroy, and nothing in the batch is
    // freed until both loops are done, so the callbacks can still reach each other's objects.
    for (GameObject* go : order)
      for (std::size_t i = 0; i < go->components_.size(); ++i) DisableComponent(*go->components_[i]);
    for (GameObject* go : order)
      for (std::size_t i = 0; i < go->components_.size(); ++i) {
        Component& c = *go->components_[i];
        if (c.awoken_ && &c != go->transform_) Call(c, &Component::OnDestroy, "OnDestroy");
      }
    // Unlink the trees from every parent outside this batch, then free children before
    // parents. A parent marked for destruction during the OnDestroy calls above (an object
    // destroyed by its child's OnDestroy) goes in the next batch and must not keep the
    // freed child in its list.
    std::unordered_set<const GameObject*> batch(order.begin(), order.end());
    for (GameObject* go : order) {
      Transform& t = go->GetTransform();
      if (t.parent_ && !batch.count(&t.parent_->GetGameObject())) {
        if (t.trackedBelow_ != 0) t.AddTrackedAbove(-static_cast<std::int64_t>(t.trackedBelow_));
        t.parent_->DetachChild(&t);
        t.parent_ = nullptr;
      }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) FreeObject(**it);
  }
}

void Runtime::TakeChangedTransforms(std::vector<Transform*>& out) {
  out.clear();
  // The caller's emptied vector becomes the new queue, so the two buffers trade places and keep
  // their capacity. Entries in out may be null, and clearing queued_ lets a transform be queued
  // again.
  out.swap(changedTransforms_);
  for (Transform* t : out)
    if (t) t->queued_ = false;
}

void Runtime::ForgetChangedTransform(Transform* t) {
  for (Transform*& q : changedTransforms_)
    if (q == t) q = nullptr;
  t->queued_ = false;
}

void Runtime::KeepAcrossLoads(GameObject& object) {
  Transform* root = object.GetTransform().Root();
  if (root != &object.GetTransform())
    Log::Error("'{}' is not a root object; keeping its root '{}'", object.Name(), root->GetGameObject().Name());
  MoveToScene(root->GetGameObject(), -1);
}

void Runtime::MoveToScene(GameObject& go, int scene) {
  go.scene_ = scene;
  for (Transform* ch : go.GetTransform().children_) MoveToScene(ch->GetGameObject(), scene);
}

void Runtime::DestroyScene(int scene) {
  // Roots decide: a child goes with its root whatever its own scene_ says. The flush then runs the
  // callbacks and frees the objects before this returns.
  for (auto& go : objects_)
    if (go->scene_ == scene && !go->GetTransform().Parent()) Destroy(go.get());
  FlushDestroyed();
}

GameObject* Runtime::Find(std::string_view name) const {
  // A linear scan in list order. Freeing an object reorders the list, so which of several objects
  // with the same name comes back can change.
  for (auto& go : objects_)
    if (!go->destroying_ && go->Name() == name && go->ActiveInHierarchy()) return go.get();
  return nullptr;
}

GameObject* Runtime::FindWithTag(std::string_view tag) const {
  for (auto& go : objects_)
    if (!go->destroying_ && go->Tag() == tag && go->ActiveInHierarchy()) return go.get();
  return nullptr;
}

std::vector<GameObject*> Runtime::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (!go->destroying_ && go->Tag() == tag && go->ActiveInHierarchy()) out.push_back(go.get());
  return out;
}

// ---- Stepping -------------------------------------------------------------------------------

void Runtime::Step(float realSeconds) {
  Scope scope(*this);
  if (inStep_) {
    Log::Error("Step called from inside a step; ignored");
    return;
  }
  inStep_ = true;
  // Written as a negated test so that NaN becomes 0 as well as negative values.
  if (!(realSeconds >= 0)) realSeconds = 0;

  Clock& c = clock_;
  c.unscaledDeltaTime_ = realSeconds;
  c.realTime_ += realSeconds;
  // The cap limits game time alone and comes before the scale. With a maximum of 0.1, a 2 second
  // frame at scale 2 advances game time by 0.2 and real time by 2.
  c.deltaTime_ = std::min(realSeconds, c.maximumDeltaTime_) * c.timeScale_;
  c.gameTime_ += c.deltaTime_;
  ++c.frameCount_;

  for (auto& s : subsystems_) s->BeginFrame();

  RunPendingStarts();
  c.accumulator_ += c.deltaTime_;
  int steps = 0;
  const double fixed = c.fixedDeltaTime_;
  // The small tolerance lets a sum that rounding left just short still count as a full step. With
  // a fixed step of 0.02 and a delta of 0.05, two steps run and 0.01 carries over.
  while (c.accumulator_ + 1e-7 >= fixed && steps < maxPhysicsSteps_) {
    c.accumulator_ -= fixed;
    c.fixedTime_ += fixed;
    ++c.physicsSteps_;
    c.inPhysicsStep_ = true;
    // Repeated in every step, because an earlier step may have enabled components that need Start
    // before their first FixedUpdate.
    RunPendingStarts();
    RunHook(kHookFixedUpdate);
    for (auto& s : subsystems_) s->PhysicsStep(c.fixedDeltaTime_);
    ResumeRoutines(Phase::PhysicsStep);
    c.inPhysicsStep_ = false;
    ++steps;
  }
  if (steps == maxPhysicsSteps_ && c.accumulator_ >= fixed) c.accumulator_ = 0;  // give up catching up
  // The tolerance above can let a step run slightly early and leave a tiny negative remainder.
  if (c.accumulator_ < 0) c.accumulator_ = 0;

  RunPendingStarts();
  RunHook(kHookUpdate);
  ResumeRoutines(Phase::Frame);
  RunHook(kHookLateUpdate);
  for (auto& s : subsystems_) s->EndFrame();
  ResumeRoutines(Phase::EndOfFrame);

  if (!timedDestroy_.empty()) {
    std::vector<TimedDestroy> due;
    // Due entries are taken out before any Destroy call, since stopping routines runs destructors
    // that could schedule more timed destruction while the vector is being walked.
    std::erase_if(timedDestroy_, [&](TimedDestroy& t) {
      if (!t.object) return true;
      if (t.at <= c.gameTime_) {
        due.push_back(t);
        return true;
      }
      return false;
    });
    for (auto& t : due) Destroy(t.object.Get());
  }
  FlushDestroyed();
  CompactLists();
  inStep_ = false;
  scenes_.EndOfStep();
  // Picks up entries cleared while the scenes ended the step, and returns at once if there are
  // none.
  CompactLists();
}

void Runtime::StepFrames(int frames, float frameSeconds) {
  for (int i = 0; i < frames; ++i) Step(frameSeconds);
}

void Runtime::StepSeconds(float seconds, float frameSeconds) {
  // A frame of zero, negative or NaN length would never bring real time to the end, and the loop
  // would not stop.
  if (!(frameSeconds > 0)) return;
  // Runs whole frames, so it may overshoot: 1 second at 0.3 takes four steps and ends at 1.2. The
  // margin avoids an extra frame when rounding leaves the sum just short.
  const double end = clock_.realTime_ + seconds - 1e-6;
  while (clock_.realTime_ < end) Step(frameSeconds);
}

// ---- Free helpers ---------------------------------------------------------------------------

void Destroy(GameObject* object) {
  // Null is tested first because the runtime is found through the object itself.
  if (object) object->GetRuntime().Destroy(object);
}
void Destroy(Component* component) {
  if (component) component->GetRuntime().Destroy(component);
}
void Destroy(GameObject* object, float delaySeconds) {
  if (object) object->GetRuntime().Destroy(object, delaySeconds);
}

}  // namespace eng
