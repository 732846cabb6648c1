#pragma once
// Replicated variables. Declared as members of a NetworkBehaviour, which they register with
// in their constructor (the declaration order is their index, the same on every peer):
//
//   class Seat : public NetworkBehaviour {
//    public:
//     NetworkVariable<SeatValues> NV_Data{this, {}, NetworkReadPermission::Everyone,
//                                         NetworkWritePermission::Server};
//     NetworkVariable<bool> locked{this, false};
//   };
//
// Every owner-writable variable declares, where its component is made, the values its owner
// may write (Validate with a rule of Validation.h, or its own): the server applies the rule to
// every write a client sends before it stores or forwards it, and sends a refused writer the
// current value back. Positions are finite and inside the world (net::InsideWorld), speeds,
// fractions, headings and counts inside their ranges, indexes inside their list or
// catalogue. A value whose every bit pattern is fine says so with net::AnyValue. The server
// logs an error for an owner-writable variable spawned without a rule.
//
//   NV_Health.Validate(eng::net::InRange(0.0f, 1.0f));
//
// Writing (SetValue or assignment) checks the write permission first: a write without it is
// refused with a log line and changes nothing. A write equal to the current value (by value)
// does nothing. A real change is stored, sent, and OnValueChanged(previous, current) is raised
// on the writer at once; receivers raise it when they apply the change. Before the object is
// spawned a write is local (initial values) and goes out with the spawn. Values applied from
// a spawn (late join, re-show) raise no event: components read the current value at start.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>

#include "engine/core/Event.h"
#include "engine/net/FixedString.h"
#include "engine/net/NetworkTypes.h"
#include "engine/net/Serialize.h"

namespace eng {

// The part of a replicated field that the layer drives without knowing its type.
class NetworkFieldBase {
 public:
  NetworkFieldBase(NetworkBehaviour* owner, NetworkReadPermission read, NetworkWritePermission write,
                   NetworkSendMode mode);
  virtual ~NetworkFieldBase() = default;
  NetworkFieldBase(const NetworkFieldBase&) = delete;
  NetworkFieldBase& operator=(const NetworkFieldBase&) = delete;
  static void RunHook(const std::function<void()>* hook) {
    if (hook && *hook) (*hook)();
  }

  NetworkReadPermission ReadPermission() const { return read_; }
  NetworkWritePermission WritePermission() const { return write_; }
  NetworkSendMode SendMode() const { return mode_; }
  NetworkBehaviour& Behaviour() const { return *owner_; }
  std::uint32_t Index() const { return index_; }
  // Whether this peer may write now (no log line).
  bool CanWrite() const;

  enum class ApplyResult { Malformed, Unchanged, Changed, Refused };
  // The whole state (spawns, corrections).
  virtual void WriteFull(ByteWriter& out) const = 0;
  // Applies a whole state; `notify` raises change events for what differs. False when the
  // bytes are malformed (the field is then unchanged).
  virtual bool ReadFull(ByteReader& in, bool notify) = 0;
  // Applies one change as produced by the writer: stores it, runs `beforeEvent` (the layer
  // forwards the change there, so that whatever a listener writes in reply goes out after
  // it), then raises the change event. With `validate` (the server applying a client's
  // write) a value the rule refuses is not stored: Refused.
  virtual ApplyResult ApplyDelta(ByteReader& in, const std::function<void()>* beforeEvent,
                                 bool validate = false) = 0;
  // Whether a rule limits what an owner may write.
  virtual bool HasRule() const = 0;
  // Resets to the construction value without events (a client's copy when it is unspawned).
  virtual void ResetToInitial() = 0;
  bool DeltaCoded() const { return deltaCoded_; }
  void SetDeltaCoded(bool on) { deltaCoded_ = on; }

 protected:
  // Permission test with the refusal logged; `what` names the operation.
  bool CheckWrite(const char* what) const;
  // Hands a change to the layer (no-op when the object is not spawned).
  void SendChange(std::span<const std::uint8_t> payload);
  void MarkDirty();
  // A scratch buffer for building a change payload.
  static ByteWriter& Scratch();

 private:
  NetworkBehaviour* owner_;
  NetworkReadPermission read_;
  NetworkWritePermission write_;
  NetworkSendMode mode_;
  std::uint32_t index_ = 0;
  bool dirty_ = false;  // LatestPerTick: waiting for the tick
  bool deltaCoded_ = false;
  friend class NetworkManager;
};

template <NetSerializable T>
class NetworkVariable final : public NetworkFieldBase {
 public:
  explicit NetworkVariable(NetworkBehaviour* owner, T initial = T{},
                           NetworkReadPermission read = NetworkReadPermission::Everyone,
                           NetworkWritePermission write = NetworkWritePermission::Server,
                           NetworkSendMode mode = NetworkSendMode::EveryWrite)
      : NetworkFieldBase(owner, read, write, mode), value_(initial), initial_(std::move(initial)) {}

  const T& Value() const { return value_; }
  operator const T&() const { return value_; }
  // Writes (see the top of the file). True when the value changed.
  bool SetValue(const T& v) {
    if (!CheckWrite("write")) return false;
    if (NetEquals(value_, v)) return false;
    T previous = std::exchange(value_, v);
    if (SendMode() == NetworkSendMode::LatestPerTick) {
      MarkDirty();
    } else {
      ByteWriter& w = Scratch();
      w.Clear();
      NetWrite(w, value_);
      SendChange(w.Data());
    }
    T current = value_;
    OnValueChanged.Raise(previous, current);
    return true;
  }
  NetworkVariable& operator=(const T& v) {
    SetValue(v);
    return *this;
  }

  // (previous, current)
  Event<const T&, const T&> OnValueChanged;

  void WriteFull(ByteWriter& out) const override { NetWrite(out, value_); }
  bool ReadFull(ByteReader& in, bool notify) override {
    T v{};
    if (!NetRead(in, v) || !in.Finish()) return false;
    if (NetEquals(value_, v)) return true;
    T previous = std::exchange(value_, v);
    if (notify) {
      T current = value_;
      OnValueChanged.Raise(previous, current);
    }
    return true;
  }
  ApplyResult ApplyDelta(ByteReader& in, const std::function<void()>* beforeEvent,
                         bool validate = false) override {
    T v{};
    if (!NetRead(in, v) || !in.Finish()) return ApplyResult::Malformed;
    if (validate && !Accepts(v)) return ApplyResult::Refused;
    if (NetEquals(value_, v)) return ApplyResult::Unchanged;
    T previous = std::exchange(value_, v);
    T current = value_;
    RunHook(beforeEvent);
    OnValueChanged.Raise(previous, current);
    return ApplyResult::Changed;
  }
  void ResetToInitial() override { value_ = initial_; }

  // The rule an owner's writes must pass on the server (see the top of the file).
  using Rule = std::function<bool(const T&)>;
  NetworkVariable& Validate(Rule rule) {
    rule_ = std::move(rule);
    return *this;
  }
  bool HasRule() const override { return static_cast<bool>(rule_); }
  bool Accepts(const T& v) const { return !rule_ || rule_(v); }

 private:
  T value_;
  T initial_;
  Rule rule_;
};

}  // namespace eng
