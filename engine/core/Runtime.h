#pragma once
// One peer: its objects and scenes, clock, routines, random numbers, subsystems (physics,
// network, settings, ...) and per-runtime statics. Several runtimes live in one process and
// are stepped in turn; nothing is shared between them.
//
// One Step(realSeconds), in order:
//   1. the clock advances (game time by the scaled, capped delta; real time by the real one);
//   2. subsystems' BeginFrame (input, network receive);
//   3. physics steps of fixed length while the accumulated game time allows (catching up
//      after a long frame, at most MaxPhysicsStepsPerFrame), each: pending Starts,
//      FixedUpdate, subsystems' PhysicsStep (simulation and its contact callbacks), then the
//      routines waiting for a physics step;
//   4. pending Starts, Update, routines waiting for a frame (next frame, seconds, conditions,
//      other routines, async operations);
//   5. LateUpdate, subsystems' EndFrame (network tick and send, settings write-behind);
//   6. end-of-frame routines;
//   7. deferred destruction (objects destroyed during the step are freed here, and timed
//      Destroy calls whose time has come);
//   8. a scene load requested during the step (the old scene's objects are destroyed, then
//      the new scene is built).
// Calls outside Step (test set-up) take effect at once: Destroy frees at the next step end
// or on FlushDestroyed(); LoadScene outside a step loads immediately.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Clock.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Scenes.h"
#include "engine/core/Templates.h"

namespace eng {

// A platform service stepped with the runtime (physics world, network manager, ...).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void BeginFrame() {}
  virtual void PhysicsStep(float dt) {}
  virtual void EndFrame() {}
  // Last chance before the runtime destroys its objects at shutdown.
  virtual void Shutdown() {}
};

class Runtime {
 public:
  struct Options {
    std::string name = "runtime";  // prefixes its log lines
    std::uint64_t seed = 1;
    float fixedDeltaTime = 0.02f;
  };

  Runtime();
  explicit Runtime(Options options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime being stepped (or entered with a Scope) on this thread. Aborts with a clear
  // message if there is none: per-runtime statics have no meaning outside a runtime.
  static Runtime& Current();
  static Runtime* CurrentOrNull();
  // Makes a runtime current for a block (nests; restores the previous one).
  class Scope {
   public:
    explicit Scope(Runtime& rt);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Runtime* previous_;
  };

  const std::string& Name() const { return options_.name; }

  // ---- Stepping --------------------------------------------------------------------------
  void Step(float realSeconds);
  // Steps `frames` frames of `frameSeconds` each.
  void StepFrames(int frames, float frameSeconds);
  // Steps frames of `frameSeconds` until `seconds` of real time have passed.
  void StepSeconds(float seconds, float frameSeconds);
  bool InStep() const { return inStep_; }
  int MaxPhysicsStepsPerFrame() const { return maxPhysicsSteps_; }
  void SetMaxPhysicsStepsPerFrame(int n) { maxPhysicsSteps_ = n > 0 ? n : 1; }

  Clock& Time() { return clock_; }
  const Clock& Time() const { return clock_; }
  Random& Rng() { return rng_; }

  // ---- Objects ---------------------------------------------------------------------------
  // A new empty object in the active scene (or under `parent`, in the parent's scene).
  GameObject& CreateObject(std::string name = "GameObject", Transform* parent = nullptr);
  // Builds a registered template at a pose; null (with a log line) for an unknown name.
  // Awake/OnEnable run after the whole template is built.
  GameObject* Instantiate(std::string_view templateName, Vec3 position = {}, Quat rotation = {},
                          Transform* parent = nullptr);
  // Builds a tree with `build` and then wakes it (for scene builders and tests).
  GameObject& Build(std::string name, const std::function<void(GameObject&)>& build,
                    Transform* parent = nullptr);
  // Deferred destruction of an object (with its children) or of one component.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  void Destroy(GameObject* object, float delaySeconds);
  // Frees everything destroyed so far (the end of a step does this).
  void FlushDestroyed();
  // Keeps a root object (and its children) across scene loads.
  void KeepAcrossLoads(GameObject& object);

  // The tracked transforms (see Transform) changed since the last call, each once, in the
  // order they changed; `out` is replaced. One subsystem per runtime reads the list.
  void TakeChangedTransforms(std::vector<Transform*>& out);
  // Changes of any object's layer so far (a reader compares it to notice one).
  std::uint64_t LayerChanges() const { return layerChanges_; }

  GameObject* Find(std::string_view name) const;  // active objects only
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
  template <typename T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  std::size_t ObjectCount() const { return objects_.size(); }
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }

  // ---- Scenes and templates --------------------------------------------------------------
  SceneManager& Scenes() { return scenes_; }
  TemplateRegistry& Templates() { return templates_; }

  // ---- Subsystems ------------------------------------------------------------------------
  template <typename T, typename... A>
  T& AddSubsystem(A&&... args);
  template <typename T>
  T* GetSubsystem() const;

  // ---- Per-runtime statics ---------------------------------------------------------------
  // The runtime's own instance of T (default-constructed on first use, destroyed with the
  // runtime). `Tag` tells apart several statics of one type.
  template <typename T, typename Tag = void>
  T& Static();

  // ---- Routines (normally started through Component::StartRoutine) -----------------------
  RoutineHandle StartRoutine(Component& owner, Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  std::size_t RoutineCount() const { return routines_.size(); }

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class SceneManager;
  friend struct WaitAwaiter;
  friend class RoutineHandle;
  friend struct RoutineState;
  friend struct Routine::promise_type;

  enum class Phase { PhysicsStep, Frame, EndOfFrame };

  void Call(Component& c, void (Component::*fn)(), const char* what);
  void BeginConstruction();
  void EndConstruction();
  void RegisterComponent(Component& c);
  void WakeTree(GameObject& root);
  void WakeComponent(Component& c);
  void UpdateActiveState(GameObject& root, bool wasActive);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void QueueStart(Component& c);
  void RunPendingStarts();
  void RunHook(unsigned char hook);
  void ResumeRoutines(Phase phase);
  bool WaitSatisfied(RoutineState& s, Phase phase);
  void ResumeRoutine(const std::shared_ptr<RoutineState>& s);
  void StopRoutinesOf(Component& c);
  void MarkDestroying(GameObject& go);
  void FreeObject(GameObject& go);
  void CompactLists();
  void MoveToScene(GameObject& go, int scene);
  void DestroyScene(int scene);
  void DestroyAllObjects();
  void ForgetChangedTransform(Transform* t);

  // Before the objects: transforms leave it as they are freed.
  std::vector<Transform*> changedTransforms_;
  std::uint64_t layerChanges_ = 0;
  std::uint64_t componentChanges_ = 0;  // source of GameObject::ComponentsVersion
  Options options_;
  Clock clock_;
  Random rng_;
  SceneManager scenes_;
  TemplateRegistry templates_;
  int maxPhysicsSteps_ = 16;
  bool inStep_ = false;
  int constructing_ = 0;  // >0 while a template or scene tree is being built
  std::vector<Ref<GameObject>> constructed_;  // objects to wake when construction ends

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> hookLists_[3];  // FixedUpdate, Update, LateUpdate (null: removed)
  std::vector<Ref<Component>> pendingStart_;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  struct TimedDestroy {
    double at;
    Ref<GameObject> object;
  };
  std::vector<TimedDestroy> timedDestroy_;
  bool listsDirty_ = false;

  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::uint64_t lastRoutineId_ = 0;
  std::uint64_t phaseSerial_ = 1;

  std::vector<std::unique_ptr<Subsystem>> subsystems_;
  std::unordered_map<std::type_index, Subsystem*> subsystemIndex_;

  struct StaticSlot {
    std::shared_ptr<void> value;
  };
  // Keyed by the address of StaticKey<T, Tag>::id: one object per type, also for types with
  // internal linkage (a type name compared as text would let two files' unnamed-namespace
  // structs of one name share a slot).
  std::vector<std::pair<const void*, StaticSlot>> statics_;  // destroyed in reverse order
};

// ---- Free helpers resolving against Runtime::Current() --------------------------------------
inline Runtime& CurrentRuntime() { return Runtime::Current(); }
void Destroy(GameObject* object);
void Destroy(Component* component);
void Destroy(GameObject* object, float delaySeconds);
// A per-runtime static of the current runtime; see Runtime::Static.
template <typename T, typename Tag = void>
T& PerRuntime() {
  return Runtime::Current().Static<T, Tag>();
}

// ---- Template definitions -------------------------------------------------------------------
template <typename T, typename... A>
T& Runtime::AddSubsystem(A&&... args) {
  auto s = std::make_unique<T>(std::forward<A>(args)...);
  T& ref = *s;
  subsystemIndex_[typeid(T)] = s.get();
  subsystems_.push_back(std::move(s));
  return ref;
}

template <typename T>
T* Runtime::GetSubsystem() const {
  auto it = subsystemIndex_.find(typeid(T));
  return it == subsystemIndex_.end() ? nullptr : static_cast<T*>(it->second);
}

namespace detail {
template <typename T, typename Tag>
struct StaticKey {
  static inline const char id = 0;
};
}  // namespace detail

template <typename T, typename Tag>
T& Runtime::Static() {
  const void* key = &detail::StaticKey<T, Tag>::id;
  for (auto& [k, slot] : statics_)
    if (k == key) return *static_cast<T*>(slot.value.get());
  auto value = std::make_shared<T>();
  T& ref = *value;
  statics_.push_back({key, StaticSlot{std::static_pointer_cast<void>(value)}});
  return ref;
}

template <typename T>
T* Runtime::FindObjectOfType(bool includeInactive) const {
  for (auto& go : objects_) {
    if (go->IsDestroying()) continue;
    if (!includeInactive && !go->ActiveInHierarchy()) continue;
    if (T* c = go->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <typename T>
std::vector<T*> Runtime::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (auto& go : objects_) {
    if (go->IsDestroying()) continue;
    if (!includeInactive && !go->ActiveInHierarchy()) continue;
    for (T* c : go->GetComponents<T>()) out.push_back(c);
  }
  return out;
}

}  // namespace eng
