#pragma once
// A screen button that repeats while it is held: a pointer going down (or its key, while the
// button is not held) starts the hold routine, which raises OnHolding once per physics step;
// the pointer or the key going up raises OnRelease and stops it. There is only ever one hold
// routine: a second press while one runs (a finger and the key at once) restarts it rather
// than leaving the first one running forever. Disabling the button releases it.
#include "engine/core/Event.h"
#include "engine/core/Routine.h"
#include "engine/input/Keys.h"
#include "engine/ui/PointerEvents.h"
#include "game/Canvas/Buttons/BaseButton.h"

namespace game {

class RepeatButton : public BaseButton, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
 public:
  eng::Key key = eng::Key::None;
  eng::Event<> OnHolding;
  eng::Event<> OnRelease;

  // Whether the hold routine runs.
  bool Holding() const { return static_cast<bool>(hold_); }

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;
  void OnDisable() override;
  void Update() override;

 private:
  void StartHolding();
  void StopHolding();
  eng::Routine Hold();
  eng::RoutineHandle hold_;
};

}  // namespace game
