#pragma once
// The networked state machine every thing with discrete modes runs on (characters,
// motorcycles). Generic over a key enumeration with 32-bit values 0, 1, 2, ... and a last
// member AmountOfStates; key 0 is the home state, entered first and the fall-back after an
// error.
//
// Who does what:
//   - the owner evaluates GetNextState()/UpdateState() once per physics step and writes the
//     key (NV_CurrentState); the write's change event runs the exit and entry at once;
//   - every peer runs the exit and entry when the replicated key changes (Sync);
//   - a peer that is not the owner may switch at once on its own (a prediction) and is
//     pulled back to the owner's key one second later if the owner did not follow.
// EnterState()/ExitState() therefore run on every peer: states test ownership themselves
// for actions that belong to one peer. ExitState() always runs before the next EnterState(),
// and onStateChanged always follows the EnterState().
//
// A key received from the network is untrusted: one outside 0..AmountOfStates-1 never
// indexes the states; it counts as a failed synchronisation (logged, back to key 0).
//
// Derived machines fill States in InitializeStates(); a derived Start() must call this one.
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Validation.h"
#include "game/StateMachine/BaseState.h"

namespace game {

template <typename TKey>
class StateManagerBase : public eng::NetworkBehaviour {
 public:
  using State = BaseState<TKey>;
  static constexpr int AmountOfStates = static_cast<int>(TKey::AmountOfStates);
  static_assert(AmountOfStates > 0, "a state machine needs at least one state");

  // The owner may write only the keys that have a state.
  StateManagerBase() { NV_CurrentState.Validate(eng::net::IndexBelow<std::int32_t>(AmountOfStates)); }

  // One slot per key, slot k holding the state whose StateKey is k.
  std::vector<std::unique_ptr<State>> States;
  // The authoritative key.
  eng::NetworkVariable<std::int32_t> NV_CurrentState{this, 0, eng::NetworkReadPermission::Everyone,
                                                      eng::NetworkWritePermission::Owner};
  // Raised on every peer with the key just entered (after its EnterState()).
  eng::Event<TKey> onStateChanged;

  // The replicated key; only the owner may write it.
  TKey CurrentState() const { return static_cast<TKey>(NV_CurrentState.Value()); }
  void SetCurrentState(TKey key) { NV_CurrentState = static_cast<std::int32_t>(key); }

  // The state current on this peer (none before the first synchronisation). On a peer that
  // predicted a state it may differ from CurrentState() for about a second.
  State* CurrentStateObject() const { return _currentState; }
  bool IsTransitioningState() const { return isTransitioningState; }
  bool StatesInitialized() const { return initialized_; }
  static bool IsValidKey(std::int32_t key) { return key >= 0 && key < AmountOfStates; }

  // The one way to ask for a state change, on any peer.
  void TransitionToState(TKey key);
  // Exits the current state and enters the replicated one. Throws when the replicated key
  // has no state (the current state is then left as it is).
  void Sync();
  // Change handler of NV_CurrentState (every peer, the writer included).
  void OnChanged(std::int32_t last, std::int32_t curr);
  // Reconciliation after a prediction: one second later, follow the owner if it differs.
  eng::Routine CheckForState(TKey key);

  void OnNetworkSpawn() override;
  void OnNetworkDespawn() override;
  // A peer that becomes the owner while it holds a prediction enters the replicated state
  // (derived machines that override this call it).
  void OnGainedOwnership() override;
  void Start() override;
  void FixedUpdate() override;

 protected:
  // Creates AmountOfStates states, one per key, in key order.
  virtual void InitializeStates() = 0;

  State* _currentState = nullptr;
  bool isTransitioningState = false;

 private:
  // Resets isTransitioningState however the block is left.
  struct TransitionFlag {
    bool& flag;
    explicit TransitionFlag(bool& f) : flag(f) { flag = true; }
    ~TransitionFlag() { flag = false; }
  };

  eng::Routine StartAfterPhysicsStep();
  State& Slot(std::int32_t key) const;
  void Predict(TKey key);
  void FallBackToHome();
  // Enters the replicated state when the state current here is another one (a prediction).
  void Reconcile();

  eng::ListenerId changedListener_ = 0;
  bool initialized_ = false;
};

// ---- Definitions -------------------------------------------------------------------------------

template <typename TKey>
typename StateManagerBase<TKey>::State& StateManagerBase<TKey>::Slot(std::int32_t key) const {
  if (!IsValidKey(key) || static_cast<std::size_t>(key) >= States.size() || !States[static_cast<std::size_t>(key)])
    throw std::out_of_range("state key " + std::to_string(key) + " has no state (" +
                            std::to_string(AmountOfStates) + " states)");
  return *States[static_cast<std::size_t>(key)];
}

template <typename TKey>
void StateManagerBase<TKey>::Sync() {
  const std::int32_t key = NV_CurrentState.Value();
  State& next = Slot(key);  // checked before anything is exited
  if (_currentState) {
    try {
      _currentState->ExitState();
    } catch (...) {
      // An exit that fails must not keep the new state out.
    }
  }
  _currentState = &next;
  next.EnterState();
  onStateChanged.Raise(static_cast<TKey>(key));  // listener errors are logged by the event
}

template <typename TKey>
void StateManagerBase<TKey>::OnChanged(std::int32_t last, std::int32_t curr) {
  // Before the states exist the start-up synchronisation picks up the latest key.
  if (!initialized_) return;
  try {
    Sync();
  } catch (const std::exception& e) {
    eng::Log::Error("{}: state synchronisation to {} failed: {}", GetGameObject().Name(), curr, e.what());
    if (last != curr) TransitionToState(static_cast<TKey>(0));
  } catch (...) {
    eng::Log::Error("{}: state synchronisation to {} failed", GetGameObject().Name(), curr);
    if (last != curr) TransitionToState(static_cast<TKey>(0));
  }
}

template <typename TKey>
void StateManagerBase<TKey>::TransitionToState(TKey key) {
  const auto k = static_cast<std::int32_t>(key);
  if (IsOwner()) {
    if (!IsValidKey(k)) {
      eng::Log::Error("{}: refused transition to state key {}", GetGameObject().Name(), k);
      return;
    }
    TransitionFlag busy(isTransitioningState);
    // A real change runs OnChanged (exit and entry) inside the write. Writing the key that is
    // already replicated changes nothing, so a prediction made before this peer became the
    // owner is left there: enter the replicated state instead.
    if (!NV_CurrentState.SetValue(k)) Reconcile();
    return;
  }
  if (!initialized_) return;  // nothing to predict from yet
  {
    TransitionFlag busy(isTransitioningState);
    try {
      Predict(key);
    } catch (const std::exception& e) {
      eng::Log::Error("{}: predicted transition to {} failed: {}", GetGameObject().Name(), k, e.what());
      FallBackToHome();
    } catch (...) {
      eng::Log::Error("{}: predicted transition to {} failed", GetGameObject().Name(), k);
      FallBackToHome();
    }
  }
  StartRoutine(CheckForState(key));
}

template <typename TKey>
void StateManagerBase<TKey>::Predict(TKey key) {
  State& next = Slot(static_cast<std::int32_t>(key));
  if (_currentState) _currentState->ExitState();
  _currentState = &next;
  next.EnterState();
  onStateChanged.Raise(key);
}

template <typename TKey>
void StateManagerBase<TKey>::FallBackToHome() {
  try {
    if (_currentState) {
      try {
        _currentState->ExitState();
      } catch (...) {
        // Already failing: the home state is entered regardless.
      }
    }
    _currentState = &Slot(0);
    _currentState->EnterState();
    onStateChanged.Raise(static_cast<TKey>(0));
  } catch (const std::exception& e) {
    eng::Log::Error("{}: entering the home state failed: {}", GetGameObject().Name(), e.what());
  } catch (...) {
    eng::Log::Error("{}: entering the home state failed", GetGameObject().Name());
  }
}

template <typename TKey>
void StateManagerBase<TKey>::Reconcile() {
  if (!initialized_ || !_currentState || static_cast<std::int32_t>(_currentState->StateKey) == NV_CurrentState.Value())
    return;
  try {
    Sync();
  } catch (const std::exception& e) {
    eng::Log::Error("{}: entering the replicated state {} failed: {}", GetGameObject().Name(), NV_CurrentState.Value(),
                    e.what());
  }
}

template <typename TKey>
void StateManagerBase<TKey>::OnGainedOwnership() {
  TransitionFlag busy(isTransitioningState);
  Reconcile();
}

template <typename TKey>
eng::Routine StateManagerBase<TKey>::CheckForState(TKey key) {
  co_await eng::WaitForSeconds(1.0f);
  if (key != CurrentState()) TransitionToState(CurrentState());
}

template <typename TKey>
void StateManagerBase<TKey>::OnNetworkSpawn() {
  if (changedListener_ == 0)
    changedListener_ = NV_CurrentState.OnValueChanged.Add(
        [this](const std::int32_t& last, const std::int32_t& curr) { OnChanged(last, curr); });
}

template <typename TKey>
void StateManagerBase<TKey>::OnNetworkDespawn() {
  NV_CurrentState.OnValueChanged.Remove(changedListener_);
  changedListener_ = 0;
}

template <typename TKey>
void StateManagerBase<TKey>::Start() {
  StartRoutine(StartAfterPhysicsStep());
}

template <typename TKey>
eng::Routine StateManagerBase<TKey>::StartAfterPhysicsStep() {
  co_await eng::NextPhysicsStep();
  States.clear();
  InitializeStates();
  initialized_ = true;
  try {
    Sync();
  } catch (const std::exception& e) {
    eng::Log::Error("{}: state synchronisation at start failed: {}", GetGameObject().Name(), e.what());
    TransitionToState(static_cast<TKey>(0));
  }
}

template <typename TKey>
void StateManagerBase<TKey>::FixedUpdate() {
  if (!_currentState || isTransitioningState || !IsOwner()) return;
  try {
    const TKey next = _currentState->GetNextState();
    if (next == _currentState->StateKey)
      _currentState->UpdateState();
    else
      TransitionToState(next);
  } catch (...) {
    // A failing evaluation skips this step; the next one tries again.
  }
}

}  // namespace game
