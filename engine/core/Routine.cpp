/*
 * Starts coroutines as routines, records what each one waits for, and resumes them when the
 * runtime reaches a phase that meets the wait. An awaiter writes its wait into the RoutineState;
 * ResumeRoutines later tests it with WaitSatisfied and passes ready ones to ResumeRoutine, which
 * continues the innermost frame. Both the runtime and the owning component list the state, and
 * each drops finished ones at its own time. A running routine cannot have its frame destroyed, so
 * stopping it from inside just sets a flag that ResumeRoutine acts on.
 */
#include "engine/core/Routine.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

namespace eng {

// ---- Frames and promises ----------------------------------------------------------------------

RoutineState::~RoutineState() { DestroyFrames(); }

// The handles are cleared before destroy(), so a destructor inside the frame that reaches this
// state again finds no top and returns.
void RoutineState::DestroyFrames() {
  if (!top) return;
  auto t = top;
  top = {};
  current = {};
  t.destroy();  // destroys nested routines still awaited inside it
}

// A nested routine passes control straight to the frame that awaited it, without growing the call
// stack. A top-level one returns to whoever called resume() and stays suspended at its end, which
// is what makes top.done() true.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  if (p.parent) {
    if (p.state) p.state->current = p.parent;
    return p.parent;
  }
  return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
  std::string where = "routine";
  if (state && state->owner) where += " of '" + state->owner->GetGameObject().Name() + "'";
  try {
    // Rethrows the exception being handled to sort it by type. Nothing leaves this function, so
    // the coroutine goes on to its final suspend as if it had returned.
    throw;
  } catch (const std::exception& e) {
    Log::Exception(fmt::format("{}: {}", where, e.what()));
  } catch (...) {
    Log::Exception(fmt::format("{}: unknown exception", where));
  }
}

// ---- Waits ------------------------------------------------------------------------------------

void RoutineHandle::Stamp(RoutineWait& w, const RoutineState& s) {
  const Runtime& rt = *s.runtime;
  w.frame = rt.clock_.FrameCount();
  w.physicsStep = rt.clock_.PhysicsStepCount();
  w.serial = rt.phaseSerial_;
}

// Durations become absolute deadlines here, at the co_await, and not when the wait function was
// called. At game time 10, a wait of 0.5 seconds stores 10.5.
void WaitAwaiter::Begin(RoutineState& s) {
  RoutineWait& w = s.wait;
  RoutineHandle::Stamp(w, s);
  const Clock& c = s.runtime->clock_;
  if (w.kind == WaitKind::GameSeconds) w.until += c.GameTime();
  if (w.kind == WaitKind::RealSeconds) w.until += c.RealTime();
}

namespace {
WaitAwaiter Make(WaitKind k) {
  WaitAwaiter a;
  a.wait.kind = k;
  return a;
}
}  // namespace

WaitAwaiter WaitForSeconds(float seconds) {
  WaitAwaiter a = Make(WaitKind::GameSeconds);
  // Negative and NaN durations become 0, which still waits for the next frame.
  a.wait.until = seconds > 0 ? seconds : 0;
  return a;
}
WaitAwaiter WaitForRealSeconds(float seconds) {
  WaitAwaiter a = Make(WaitKind::RealSeconds);
  a.wait.until = seconds > 0 ? seconds : 0;
  return a;
}
WaitAwaiter NextFrame() { return Make(WaitKind::NextFrame); }
WaitAwaiter EndOfFrame() { return Make(WaitKind::EndOfFrame); }
WaitAwaiter NextPhysicsStep() { return Make(WaitKind::PhysicsStep); }
WaitAwaiter WaitUntil(std::function<bool()> condition) {
  WaitAwaiter a = Make(WaitKind::Condition);
  a.wait.condition = std::move(condition);
  a.wait.conditionValue = true;
  return a;
}
WaitAwaiter WaitWhile(std::function<bool()> condition) {
  WaitAwaiter a = Make(WaitKind::Condition);
  a.wait.condition = std::move(condition);
  a.wait.conditionValue = false;
  return a;
}
WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> operation) {
  WaitAwaiter a = Make(WaitKind::Async);
  a.wait.operation = std::move(operation);
  return a;
}

// ---- Scheduling -------------------------------------------------------------------------------

RoutineHandle Runtime::StartRoutine(Component& owner, Routine routine) {
  if (!routine.Valid()) return {};
  GameObject& go = owner.GetGameObject();
  if (owner.destroying_ || !go.ActiveInHierarchy()) {
    Log::Error("routine refused: '{}' is inactive or being destroyed", go.Name());
    return {};
  }
  auto s = std::make_shared<RoutineState>();
  s->runtime = this;
  s->owner = Ref<Component>(&owner);
  s->id = ++lastRoutineId_;
  // Release hands the frame over to the state. On the refusal above, the Routine parameter still
  // owns the frame and destroys it.
  Routine::Handle h = routine.Release();
  // Must be set before the first resume, because the awaiters find the RoutineState through the
  // promise.
  h.promise().state = s.get();
  s->top = h;
  s->current = h;
  std::erase_if(owner.routines_, [](const std::shared_ptr<RoutineState>& r) { return r->finished; });
  owner.routines_.push_back(s);
  routines_.push_back(s);
  RoutineHandle handle(s);
  ResumeRoutine(s);
  return handle;
}

void Runtime::ResumeRoutine(const std::shared_ptr<RoutineState>& s) {
  if (s->finished || !s->current) return;
  Scope scope(*this);
  s->wait = {};
  s->running = true;
  s->current.resume();
  s->running = false;
  // Completion is judged on top, since current may be a nested frame that ended while its parent
  // still has work to do.
  if (s->stopRequested || !s->top || s->top.done()) {
    s->finished = true;
    s->DestroyFrames();
  }
}

void Runtime::StopRoutine(const RoutineHandle& handle) {
  auto s = handle.State();
  if (!s || s->finished) return;
  if (s->running) {
    s->stopRequested = true;  // ends at its next wait
    return;
  }
  s->finished = true;
  s->DestroyFrames();
}

void Runtime::StopRoutinesOf(Component& c) {
  auto list = c.routines_;  // stopping may run destructors that start or stop others
  for (auto& s : list) StopRoutine(RoutineHandle(s));
  std::erase_if(c.routines_, [](const std::shared_ptr<RoutineState>& r) { return r->finished; });
}

bool Runtime::WaitSatisfied(RoutineState& s, Phase phase) {
  RoutineWait& w = s.wait;
  // A wait begun between passes carries the last serial, say 7; the next pass runs as 8 and may
  // resume it. One begun inside pass 8 is stamped 8 and is left for a later pass.
  if (w.serial >= phaseSerial_) return false;  // began during this very pass
  const bool newFrame = w.frame < clock_.FrameCount();
  switch (w.kind) {
    case WaitKind::None: return false;
    case WaitKind::PhysicsStep: return phase == Phase::PhysicsStep && clock_.PhysicsStepCount() > w.physicsStep;
    case WaitKind::EndOfFrame: return phase == Phase::EndOfFrame;
    case WaitKind::NextFrame: return phase == Phase::Frame && newFrame;
    case WaitKind::GameSeconds: return phase == Phase::Frame && newFrame && clock_.gameTime_ >= w.until;
    case WaitKind::RealSeconds: return phase == Phase::Frame && newFrame && clock_.realTime_ >= w.until;
    // The phase and frame tests come first, so the condition is called at most once a frame.
    case WaitKind::Condition: return phase == Phase::Frame && newFrame && w.condition() == w.conditionValue;
    case WaitKind::Routine: {
      auto other = w.other.lock();
      // Not tied to a phase: any pass can resume this once the other routine has finished or its
      // state is gone.
      return !other || other->finished;
    }
    case WaitKind::Async: return phase == Phase::Frame && (!w.operation || w.operation->IsDone());
  }
  return false;
}

void Runtime::ResumeRoutines(Phase phase) {
  if (routines_.empty()) return;
  ++phaseSerial_;
  // Routines started during the pass are appended beyond n and left for the next one. Nothing is
  // erased until the loop ends, so the indices hold.
  const std::size_t n = routines_.size();
  bool anyFinished = false;
  for (std::size_t i = 0; i < n; ++i) {
    // A copy, not a reference: resuming can start routines, and the push_back may move the
    // vector's storage.
    std::shared_ptr<RoutineState> s = routines_[i];
    if (s->finished) {
      anyFinished = true;
      continue;
    }
    if (!s->owner.Valid()) {
      StopRoutine(RoutineHandle(s));
      anyFinished = true;
      continue;
    }
    bool ready = false;
    try {
      ready = WaitSatisfied(*s, phase);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("routine condition of '{}': {}", s->owner->GetGameObject().Name(), e.what()));
      StopRoutine(RoutineHandle(s));
      anyFinished = true;
      continue;
    }
    if (ready) ResumeRoutine(s);
    anyFinished |= s->finished;
  }
  if (anyFinished) std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& r) { return r->finished; });
}

}  // namespace eng
