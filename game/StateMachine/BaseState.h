#pragma once
// One state of a networked state machine (a plain object, not a component). Concrete states
// keep a reference to the component whose behaviour they drive.
namespace game {

template <typename TKey>
class BaseState {
 public:
  explicit BaseState(TKey key) : StateKey(key) {}
  virtual ~BaseState() = default;
  BaseState(const BaseState&) = delete;
  BaseState& operator=(const BaseState&) = delete;

  // Runs on every peer when the state becomes current.
  virtual void EnterState() = 0;
  // Runs once per physics step on the owner while the state stays current.
  virtual void UpdateState() {}
  // A per-frame hook; the machine itself never calls it.
  virtual void UpdateStateByFrame() {}
  // Runs on every peer when the state stops being current.
  virtual void ExitState() = 0;
  // The key that should be current now; returning StateKey means stay.
  virtual TKey GetNextState() = 0;

  TKey StateKey;
};

}  // namespace game
