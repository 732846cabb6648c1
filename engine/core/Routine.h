#pragma once
// Routines: C++20 coroutines owned by a component and resumed by the runtime.
//
//   eng::Routine Blink(Light& l) {
//     while (true) {
//       l.SetEnabled(!l.Enabled());
//       co_await eng::WaitForSeconds(0.5f);
//     }
//   }
//   auto h = component.StartRoutine(Blink(light));
//
// A started routine runs synchronously up to its first wait. What it can wait for:
//   WaitForSeconds(s)      game seconds (scaled by the time scale)
//   WaitForRealSeconds(s)  real seconds (keep going at time scale 0)
//   NextFrame()            the next frame, after Update
//   EndOfFrame()           the end of this frame, after LateUpdate
//   NextPhysicsStep()      after the next physics step has been simulated
//   WaitUntil(pred) / WaitWhile(pred)   checked every frame, after Update
//   co_await handle        another started routine, until it ends
//   co_await OtherRoutine(...)          runs it nested, as part of this routine
//   co_await WaitFor(op)   an AsyncOperation, until it is done
// Frame waits resume no earlier than the next frame. Stopping a routine (by handle, from
// inside itself, StopAllRoutines, or the object being disabled or destroyed) ends it at its
// current wait: from inside, the code runs on until the next co_await and no further.
// An exception inside a routine is logged and ends that routine only (a nested routine's
// exception ends the nested one; the routine awaiting it carries on).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/Object.h"

namespace eng {

class AsyncOperation;

enum class WaitKind : std::uint8_t {
  None,
  NextFrame,
  EndOfFrame,
  PhysicsStep,
  GameSeconds,
  RealSeconds,
  Condition,
  Routine,
  Async,
};

struct RoutineWait {
  WaitKind kind = WaitKind::None;
  double until = 0;              // GameSeconds / RealSeconds
  std::int64_t frame = 0;        // frame count when the wait began
  std::int64_t physicsStep = 0;  // physics step count when the wait began
  std::uint64_t serial = 0;      // resume pass during which the wait began (never resumed in it)
  std::function<bool()> condition;
  bool conditionValue = true;  // WaitUntil waits for true, WaitWhile for false
  std::weak_ptr<RoutineState> other;
  std::shared_ptr<AsyncOperation> operation;
};

struct RoutineState {
  Runtime* runtime = nullptr;
  Ref<Component> owner;
  std::coroutine_handle<> current;  // innermost suspended frame
  std::coroutine_handle<> top;      // outermost frame (owned)
  RoutineWait wait;
  bool running = false;
  bool stopRequested = false;
  bool finished = false;
  std::uint64_t id = 0;

  ~RoutineState();
  void DestroyFrames();
};

// The return type of a routine function.
class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    std::coroutine_handle<> parent;  // set when awaited as a nested routine

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  Handle Release() { return std::exchange(handle_, {}); }

  // Awaiting a Routine runs it nested inside the awaiting one.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) {
    auto& p = handle_.promise();
    p.state = awaiting.promise().state;
    p.parent = awaiting;
    p.state->current = handle_;
    return handle_;
  }
  void await_resume() const noexcept {}

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// A started routine; empty when starting was refused. Copyable; does not own the routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
  bool Valid() const { return !state_.expired(); }
  // True once the routine ended (finished, stopped or failed) or the handle is empty.
  bool Done() const {
    auto s = state_.lock();
    return !s || s->finished;
  }
  std::shared_ptr<RoutineState> State() const { return state_.lock(); }
  explicit operator bool() const { return !Done(); }

  bool await_ready() const noexcept { return Done(); }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) const {
    auto& w = h.promise().state->wait;
    w = {};
    w.kind = WaitKind::Routine;
    w.other = state_;
    Stamp(w, *h.promise().state);
  }
  void await_resume() const noexcept {}

  static void Stamp(RoutineWait& w, const RoutineState& s);

 private:
  std::weak_ptr<RoutineState> state_;
};

// The generic awaiter behind the wait functions below.
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> h) {
    RoutineState& s = *h.promise().state;
    s.wait = std::move(wait);
    Begin(s);
  }
  void await_resume() const noexcept {}
  void Begin(RoutineState& s);  // stamps frame/step counts and converts durations
};

WaitAwaiter WaitForSeconds(float seconds);
WaitAwaiter WaitForRealSeconds(float seconds);
WaitAwaiter NextFrame();
WaitAwaiter EndOfFrame();
WaitAwaiter NextPhysicsStep();
WaitAwaiter WaitUntil(std::function<bool()> condition);
WaitAwaiter WaitWhile(std::function<bool()> condition);
WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> operation);

}  // namespace eng
