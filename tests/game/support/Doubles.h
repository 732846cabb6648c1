#pragma once
// Small stand-ins for the parts a character talks to (HUD, phone, lamps, combat, a
// motorcycle's machine), and recording state machines. Each records what it was asked, so
// tests check the calls. The vehicles with real seats are in TestVehicles.h.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "game/Canvas/CanvasController.h"
#include "game/Combat/CombatController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Human.h"
#include "game/LightingSystem/RealtimeLighting.h"
#include "game/PhoneSystem/Phone.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/StateMachine/StateManagerBase.h"
#include "game/StateMachine/VehicleStateMachine/MotorcycleStateMachine.h"
#include "tests/game/support/TestVehicles.h"

namespace game::test {

// ---- Recording state machines ------------------------------------------------------------------

enum class TestKeys : std::int32_t { Home = 0, A = 1, B = 2, AmountOfStates = 3 };

// Records "enter k", "exit k", "update k" and "changed k" in the order they happen on this
// peer. `next` decides GetNextState() (unset: stay); throwOnEnter / throwOnExit make a
// state's hook fail.
template <typename TKey, typename Base = StateManagerBase<TKey>>
class RecordingMachine : public Base {
 public:
  std::vector<std::string> journal;
  std::function<TKey(TKey current)> next;
  std::set<int> throwOnEnter, throwOnExit;

  int Count(std::string_view entry) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), std::string(entry)));
  }
  int Key() const {
    return this->CurrentStateObject() ? static_cast<int>(this->CurrentStateObject()->StateKey) : -1;
  }

  void Awake() override {
    this->onStateChanged.Add([this](TKey k) { journal.push_back(fmt::format("changed {}", static_cast<int>(k))); });
  }

 protected:
  class State final : public BaseState<TKey> {
   public:
    State(RecordingMachine& m, TKey key) : BaseState<TKey>(key), m_(m) {}
    void EnterState() override {
      m_.journal.push_back(fmt::format("enter {}", Index()));
      if (m_.throwOnEnter.count(Index())) throw std::runtime_error("enter failed");
    }
    void UpdateState() override { m_.journal.push_back(fmt::format("update {}", Index())); }
    void ExitState() override {
      m_.journal.push_back(fmt::format("exit {}", Index()));
      if (m_.throwOnExit.count(Index())) throw std::runtime_error("exit failed");
    }
    TKey GetNextState() override { return m_.next ? m_.next(this->StateKey) : this->StateKey; }

   private:
    int Index() const { return static_cast<int>(this->StateKey); }
    RecordingMachine& m_;
  };

  void InitializeStates() override {
    for (int k = 0; k < Base::AmountOfStates; ++k)
      this->States.push_back(std::make_unique<State>(*this, static_cast<TKey>(k)));
  }
};

using TestMachine = RecordingMachine<TestKeys>;

// The character's machine: records like the others and follows health into and out of Dead
// (the rest of the character's transitions are asked for by the tests).
class TestHumanMachine : public RecordingMachine<HumanStates> {
 public:
  void Awake() override;
};

// A motorcycle's machine: the lift call reaches the server, which counts it; `liftOnRequest`
// makes the server's motorcycle stand up (the host owns the test motorcycles).
class TestMotorcycleMachine : public RecordingMachine<MotorcycleStates, MotorcycleStateMachine> {
 public:
  eng::ServerRpc<> LiftCall{this, &TestMotorcycleMachine::OnLift};
  int lifts = 0;
  bool liftOnRequest = true;
  void LiftMotorcycleServerRpc() override { LiftCall(); }

 private:
  void OnLift() {
    ++lifts;
    if (liftOnRequest) TransitionToState(MotorcycleStates::Still);
  }
};

// ---- HUD, phone, lamps, combat -----------------------------------------------------------------

class TestCanvas : public CanvasController {
 public:
  std::vector<std::string> screens;  // "on <name>" or "none"
  void ActivateCanvas(std::string_view name) override { screens.push_back("on " + std::string(name)); }
  void DeactivateAllCanvases() override { screens.push_back("none"); }
  void Awake() override { SetInstance(this); }
};

class TestPhone : public Phone {
 public:
  std::vector<bool> shown;
  void SetShown(bool s) override { shown.push_back(s); }
  void Awake() override { SetInstance(this); }
};

class TestLamp : public RealtimeLighting {
 public:
  std::vector<bool> fades;
  void Fade(bool value) override { fades.push_back(value); }
  void Awake() override { lights()[CellOf(GetTransform().Position())].emplace_back(this); }
};

class TestCombat : public CombatController {
 public:
  bool combatMode = false;
  int weapon = -1;
  int aims = 0;
  bool CombatMode() const override { return combatMode; }
  int WeaponSelected() const override { return weapon; }
  void Aim() override {
    ++aims;
    combatMode = !combatMode;
  }
  std::vector<int> changes;  // every ChangeWeapon, in order
  void ChangeWeapon(int value) override {
    changes.push_back(value);
    weapon = value;
  }
};

// Walks the owner's character along its input (world x/z, as boarding writes it), `speed`
// metres per second per unit of stick.
class TestWalker : public eng::Component {
 public:
  float speed = 4.0f;
  void Update() override;
};

}  // namespace game::test
