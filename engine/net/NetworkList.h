#pragma once
// A replicated list (NL_ClothesOn and the like). Only the permitted writer edits it; each
// edit is sent as an operation, applied in order on every peer, and reported by
// OnListChanged with its kind, index and value (for Value also the previous value). A spawn
// carries the whole list without events. At most MaxCount elements (default 1024): an edit
// past that is refused with a log line, and a peer that sends more is malformed. Every
// owner-writable list declares a rule for its elements (ValidateElement), which the server
// applies to a client's Add, Insert and Value edits as NetworkVariable does for its values
// (the length is bounded by MaxCount).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/NetworkVariable.h"

namespace eng {

enum class NetworkListChange : std::uint8_t { Add, Insert, Remove, RemoveAt, Value, Clear };

template <typename T>
struct NetworkListEvent {
  NetworkListChange Type = NetworkListChange::Add;
  int Index = -1;        // position the change happened at (-1 for Clear)
  T Value{};             // the added / inserted / removed / new value
  T PreviousValue{};     // Value: the value it replaced
};

template <NetSerializable T>
class NetworkList final : public NetworkFieldBase {
 public:
  explicit NetworkList(NetworkBehaviour* owner,
                       NetworkReadPermission read = NetworkReadPermission::Everyone,
                       NetworkWritePermission write = NetworkWritePermission::Server,
                       std::vector<T> initial = {}, std::size_t maxCount = 1024)
      : NetworkFieldBase(owner, read, write, NetworkSendMode::EveryWrite),
        items_(initial),
        initial_(std::move(initial)),
        maxCount_(maxCount) {}

  int Count() const { return static_cast<int>(items_.size()); }
  const T& operator[](int i) const { return items_.at(static_cast<std::size_t>(i)); }
  bool Contains(const T& v) const { return IndexOf(v) >= 0; }
  int IndexOf(const T& v) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (NetEquals(items_[i], v)) return static_cast<int>(i);
    return -1;
  }
  const std::vector<T>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::size_t MaxCount() const { return maxCount_; }

  bool Add(const T& v) { return Edit(NetworkListChange::Add, Count(), v); }
  bool Insert(int index, const T& v) { return Edit(NetworkListChange::Insert, index, v); }
  // Removes the first element equal to `v`; false when there is none.
  bool Remove(const T& v) {
    if (!CheckWrite("list remove")) return false;
    int i = IndexOf(v);
    return i >= 0 && Edit(NetworkListChange::Remove, i, v);
  }
  bool RemoveAt(int index) { return Edit(NetworkListChange::RemoveAt, index, T{}); }
  // Replaces element `index` (a Value change, reported only when it differs).
  bool Set(int index, const T& v) { return Edit(NetworkListChange::Value, index, v); }
  void Clear() { Edit(NetworkListChange::Clear, -1, T{}); }

  Event<const NetworkListEvent<T>&> OnListChanged;

  void WriteFull(ByteWriter& out) const override {
    NetWriter w(out);
    w.Array(items_, maxCount_);
  }
  bool ReadFull(ByteReader& in, bool notify) override {
    std::vector<T> v;
    NetReader r(in);
    r.Array(v, maxCount_);
    if (!in.Finish()) return false;
    if (!notify) {
      items_ = std::move(v);
      return true;
    }
    if (std::equal(v.begin(), v.end(), items_.begin(), items_.end(),
                   [](const T& a, const T& b) { return NetEquals(a, b); }))
      return true;
    // A correction: reported as a clear followed by the adds.
    Apply(NetworkListChange::Clear, -1, T{});
    for (const T& e : v) Apply(NetworkListChange::Add, Count(), e);
    return true;
  }
  ApplyResult ApplyDelta(ByteReader& in, const std::function<void()>* beforeEvent,
                         bool validate = false) override {
    NetReader r(in);
    std::uint8_t kind = 0;
    r(kind);
    std::int64_t index = -1;
    T value{};
    const auto k = static_cast<NetworkListChange>(kind);
    switch (k) {
      case NetworkListChange::Add:
        r(value);
        index = Count();
        break;
      case NetworkListChange::Insert:
      case NetworkListChange::Value:
        r.Packed(index);
        r(value);
        break;
      case NetworkListChange::Remove:
      case NetworkListChange::RemoveAt:
        r.Packed(index);
        break;
      case NetworkListChange::Clear:
        break;
      default:
        return ApplyResult::Malformed;
    }
    if (!in.Finish() || !Valid(k, index)) return ApplyResult::Malformed;
    if (validate && (k == NetworkListChange::Add || k == NetworkListChange::Insert ||
                     k == NetworkListChange::Value) && !Accepts(value))
      return ApplyResult::Refused;
    if (k == NetworkListChange::Remove || k == NetworkListChange::RemoveAt)
      value = items_[static_cast<std::size_t>(index)];
    if (k == NetworkListChange::Value && NetEquals(items_[static_cast<std::size_t>(index)], value))
      return ApplyResult::Unchanged;
    if (k == NetworkListChange::Clear && items_.empty()) return ApplyResult::Unchanged;
    Apply(k, static_cast<int>(index), value, beforeEvent);
    return ApplyResult::Changed;
  }
  void ResetToInitial() override { items_ = initial_; }

  using Rule = std::function<bool(const T&)>;
  NetworkList& ValidateElement(Rule rule) {
    rule_ = std::move(rule);
    return *this;
  }
  bool HasRule() const override { return static_cast<bool>(rule_); }
  bool Accepts(const T& v) const { return !rule_ || rule_(v); }

 private:
  bool Valid(NetworkListChange k, std::int64_t index) const {
    const auto n = static_cast<std::int64_t>(items_.size());
    switch (k) {
      case NetworkListChange::Add:
        return items_.size() < maxCount_;
      case NetworkListChange::Insert:
        return index >= 0 && index <= n && items_.size() < maxCount_;
      case NetworkListChange::Remove:
      case NetworkListChange::RemoveAt:
      case NetworkListChange::Value:
        return index >= 0 && index < n;
      case NetworkListChange::Clear:
        return true;
    }
    return false;
  }

  bool Edit(NetworkListChange k, int index, const T& value) {
    if (!CheckWrite("list edit")) return false;
    if (!Valid(k, index)) {
      Log::Error("NetworkList: {} at index {} refused (count {}, at most {})",
                 static_cast<int>(k), index, Count(), maxCount_);
      return false;
    }
    if (k == NetworkListChange::Value && NetEquals(items_[static_cast<std::size_t>(index)], value))
      return false;
    if (k == NetworkListChange::Clear && items_.empty()) return false;
    ByteWriter& w = Scratch();
    w.Clear();
    NetWriter nw(w);
    nw(static_cast<std::uint8_t>(k));
    if (k == NetworkListChange::Add) {
      nw(value);
    } else if (k == NetworkListChange::Insert || k == NetworkListChange::Value) {
      nw.Packed(static_cast<std::int64_t>(index));
      nw(value);
    } else if (k != NetworkListChange::Clear) {
      nw.Packed(static_cast<std::int64_t>(index));
    }
    // The payload is taken before the event runs: a listener may edit the list again.
    SendChange(w.Data());
    Apply(k, index, k == NetworkListChange::RemoveAt ? items_[static_cast<std::size_t>(index)] : value);
    return true;
  }

  void Apply(NetworkListChange k, int index, const T& value,
             const std::function<void()>* beforeEvent = nullptr) {
    NetworkListEvent<T> e;
    e.Type = k;
    e.Index = index;
    e.Value = value;
    const auto at = static_cast<std::size_t>(index);
    switch (k) {
      case NetworkListChange::Add:
        items_.push_back(value);
        break;
      case NetworkListChange::Insert:
        items_.insert(items_.begin() + index, value);
        break;
      case NetworkListChange::Remove:
      case NetworkListChange::RemoveAt:
        e.Value = items_[at];
        items_.erase(items_.begin() + index);
        break;
      case NetworkListChange::Value:
        e.PreviousValue = items_[at];
        items_[at] = value;
        break;
      case NetworkListChange::Clear:
        items_.clear();
        break;
    }
    RunHook(beforeEvent);
    OnListChanged.Raise(e);
  }

  std::vector<T> items_;
  std::vector<T> initial_;
  std::size_t maxCount_;
  Rule rule_;
};

}  // namespace eng
