#pragma once
// The components of one object that implement an interface, looked up again only when the
// object's component list has changed (GameObject::ComponentsVersion): hot paths that ask
// "who on this object listens?" every step pay for the search once per change, not per call.
// The list keeps the object's order and includes disabled and destroying components (a
// destroyed one stays until it is freed, when the version changes): callers test
// IsActiveAndEnabled() as they go.
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"

namespace eng {

template <typename T>
class ComponentsOf {
 public:
  struct Entry {
    Component* component;
    T* as;
  };
  const std::vector<Entry>& Get(const GameObject& go) {
    if (&go != object_ || go.ComponentsVersion() != version_) {
      object_ = &go;
      version_ = go.ComponentsVersion();
      list_.clear();
      for (const auto& c : go.Components())
        if (auto* p = dynamic_cast<T*>(c.get())) list_.push_back({c.get(), p});
    }
    return list_;
  }
  // Calls fn(T&) for each one that is active and enabled, in order. Components added or
  // removed by fn are seen as in an index loop over the object's list.
  template <typename Fn>
  bool ForEachActive(const GameObject& go, Fn&& fn) {
    bool any = false;
    for (std::size_t i = 0;; ++i) {
      const std::vector<Entry>& list = Get(go);
      if (i >= list.size()) break;
      const Entry e = list[i];
      if (!e.component->IsActiveAndEnabled()) continue;
      any = true;
      fn(*e.as);
    }
    return any;
  }
  void Reset() {
    object_ = nullptr;
    list_.clear();
  }

 private:
  const GameObject* object_ = nullptr;
  std::uint64_t version_ = 0;
  std::vector<Entry> list_;
};

}  // namespace eng
