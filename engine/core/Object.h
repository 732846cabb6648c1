#pragma once
// Scene objects and their components, and weak handles to them.
//
// Lifetime: every GameObject is owned by its runtime (and belongs to one scene). Code keeps
// `Ref<T>` handles, which read as none once the object (or component) has been destroyed.
// Destroy() is deferred: the object stops receiving callbacks and its routines stop at once,
// and at the end of the runtime's current step its components get OnDisable (if they were
// enabled) and OnDestroy, then it is freed and every Ref to it reads as none.
//
// Component lifecycle, as a game engine runs it:
//   Awake      once, when the component exists on an object active in the hierarchy (for a
//              template or a scene, after the whole tree is built);
//   OnEnable   after Awake, and every time it becomes enabled and active again;
//   Start      once, before its first FixedUpdate or Update (an object enabled again after
//              its first start gets OnEnable only);
//   FixedUpdate / Update / LateUpdate while active and enabled;
//   OnDisable  when it stops being active and enabled, and before OnDestroy;
//   OnDestroy  once, if it was awoken.
// Exceptions thrown from a callback are logged and never end the game.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace eng {

class Runtime;
class GameObject;
class Component;
class Transform;
struct RoutineState;
class Routine;
class RoutineHandle;

// Shared by an object and its handles; `alive` turns false when the object is freed.
struct LifeToken {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<LifeToken>()) {}
  virtual ~Object() { life_->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::shared_ptr<LifeToken>& Life() const { return life_; }
  // True from the moment Destroy() is called on it (or on its object or an ancestor).
  bool IsDestroying() const { return destroying_; }

 protected:
  friend class Runtime;
  std::shared_ptr<LifeToken> life_;
  bool destroying_ = false;
};

// A weak handle: Get() is null once the object is gone.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : life_(p ? p->Life() : nullptr), ptr_(p) {}
  Ref(T& p) : Ref(&p) {}
  template <typename U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& o) : Ref(o.Get()) {}

  T* Get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // Live and not being destroyed.
  bool Valid() const {
    T* p = Get();
    return p && !p->IsDestroying();
  }
  void Reset() {
    life_.reset();
    ptr_ = nullptr;
  }
  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  std::shared_ptr<LifeToken> life_;
  T* ptr_ = nullptr;
};

class Component : public Object {
 public:
  ~Component() override = default;

  GameObject& GetGameObject() const { return *gameObject_; }
  Transform& GetTransform() const;
  Runtime& GetRuntime() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  bool Started() const { return started_; }

  template <typename T>
  T* GetComponent() const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent(bool includeInactive = false) const;

  // Routines owned by this component (see Routine.h). Starting one on an inactive object is
  // refused with a log line and gives an empty handle.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Hooks; override what the component needs.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Called on every component of an object (and of its descendants) after its parent changed.
  virtual void OnTransformParentChanged() {}

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class Runtime;
  friend class Transform;
  GameObject* gameObject_ = nullptr;
  std::uint32_t hookIndex_[3] = {0, 0, 0};  // positions in the runtime's hook lists
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool queuedForStart_ = false;
  bool canBeDisabled_ = true;
  unsigned char hooks_ = 0;  // which of FixedUpdate/Update/LateUpdate are overridden
  std::vector<std::shared_ptr<RoutineState>> routines_;
};

enum : unsigned char { kHookFixedUpdate = 1, kHookUpdate = 2, kHookLateUpdate = 4 };

template <typename T>
constexpr unsigned char HooksOf() {
  unsigned char h = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) h |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) h |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) h |= kHookLateUpdate;
  return h;
}

class GameObject final : public Object {
 public:
  ~GameObject() override;

  Runtime& GetRuntime() const { return *runtime_; }
  Transform& GetTransform() const { return *transform_; }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  // Physics layer 0..31.
  int Layer() const { return layer_; }
  void SetLayer(int layer);
  // Sets the layer of this object and all its descendants.
  void SetLayerRecursively(int layer);

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  // The scene this object belongs to (see Scenes.h); kept objects are in scene -1.
  int SceneHandle() const { return scene_; }

  template <typename T, typename... A>
  T& AddComponent(A&&... args);
  template <typename T>
  T* GetComponent() const;
  template <typename T>
  std::vector<T*> GetComponents() const;
  // This object first, then its descendants depth first.
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // This object first, then its ancestors.
  template <typename T>
  T* GetComponentInParent(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Changes whenever a component joins or leaves this object; never the same for two
  // states of any two objects of a runtime (see ComponentsOf in ComponentCache.h).
  std::uint64_t ComponentsVersion() const { return componentsVersion_; }

 private:
  friend class Runtime;
  friend class Transform;
  friend class Component;
  explicit GameObject(Runtime& rt, std::string name);
  Component& AttachComponent(std::unique_ptr<Component> c, unsigned char hooks);
  template <typename T, typename Fn>
  static void VisitTree(const GameObject& root, bool includeInactive, Fn&& fn);

  Runtime* runtime_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  int scene_ = 0;
  std::size_t index_ = 0;  // position in the runtime's object list
  std::uint64_t componentsVersion_ = 0;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace eng

#include "engine/core/TransformClass.h"

namespace eng {

template <typename T, typename... A>
T& GameObject::AddComponent(A&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  auto c = std::make_unique<T>(std::forward<A>(args)...);
  T& ref = *c;
  AttachComponent(std::move(c), HooksOf<T>());
  return ref;
}

template <typename T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (!c->IsDestroying())
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
  return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->IsDestroying())
      if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
  return out;
}

template <typename T, typename Fn>
void GameObject::VisitTree(const GameObject& root, bool includeInactive, Fn&& fn) {
  if (!includeInactive && !root.ActiveInHierarchy()) return;
  if (!fn(root)) return;
  const Transform& t = root.GetTransform();
  for (int i = 0; i < t.ChildCount(); ++i) {
    const GameObject& child = t.GetChild(i)->GetGameObject();
    VisitTree<T>(child, includeInactive, fn);
  }
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  VisitTree<T>(*this, includeInactive, [&](const GameObject& go) {
    if (found) return false;
    found = go.GetComponent<T>();
    return found == nullptr;
  });
  return found;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  VisitTree<T>(*this, includeInactive, [&](const GameObject& go) {
    for (T* p : go.GetComponents<T>()) out.push_back(p);
    return true;
  });
  return out;
}

template <typename T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
  for (const Transform* t = &GetTransform(); t; t = t->Parent()) {
    const GameObject& go = t->GetGameObject();
    if (!includeInactive && !go.ActiveInHierarchy()) continue;
    if (T* p = go.GetComponent<T>()) return p;
  }
  return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return gameObject_->GetComponentInParent<T>(includeInactive);
}

}  // namespace eng
