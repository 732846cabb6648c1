#pragma once
// Subscriber lists. Listeners are added and removed by id (never assigned), and a list may be
// changed while it is being raised: a listener added during a raise is first called on the
// next raise; one removed during a raise is not called afterwards. An exception thrown by a
// listener is logged and the remaining listeners still run.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Log.h"

namespace eng {

using ListenerId = std::uint64_t;

template <typename... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId Add(Listener fn) {
    ListenerId id = ++lastId_;
    entries_.push_back({id, std::move(fn)});
    return id;
  }

  // Removes a listener; unknown ids (already removed, or 0) are ignored.
  void Remove(ListenerId id) {
    for (auto& e : entries_) {
      if (e.id == id) {
        e.id = 0;
        e.fn = nullptr;
        dirty_ = true;
      }
    }
    if (raising_ == 0) Compact();
  }

  void Clear() {
    for (auto& e : entries_) {
      e.id = 0;
      e.fn = nullptr;
    }
    dirty_ = true;
    if (raising_ == 0) Compact();
  }

  void Raise(Args... args) {
    if (entries_.empty()) return;
    ++raising_;
    // Only the listeners present when the raise began take part.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].id == 0) continue;
      Listener fn = entries_[i].fn;  // a copy: the listener may remove itself
      try {
        fn(args...);
      } catch (const std::exception& e) {
        Log::Exception(e);
      } catch (...) {
        Log::Exception("unknown exception in an event listener");
      }
    }
    --raising_;
    if (raising_ == 0 && dirty_) Compact();
  }

  std::size_t Count() const {
    std::size_t n = 0;
    for (auto& e : entries_) n += e.id != 0;
    return n;
  }
  bool Empty() const { return Count() == 0; }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
  };
  void Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    dirty_ = false;
  }

  std::vector<Entry> entries_;
  ListenerId lastId_ = 0;
  int raising_ = 0;
  bool dirty_ = false;
};

}  // namespace eng
