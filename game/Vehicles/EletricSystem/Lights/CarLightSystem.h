#pragma once
// A vehicle model's lamps as material slots of one mesh: emission switched on and off by
// the electrics' replicated light modes and blinker mode. Turn blinkers blink at a 0.5 s
// half period of real time, starting dark; they end themselves (and clear their flag on the
// owner) when the electrics go off. The hazard lights blink whatever the electrics say.
// A slot index of -1 leaves that lamp to another component.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"

namespace eng {
class MeshRenderer;
}

namespace game {

// Emission on or off for one slot of a renderer (its own material there).
void SetSlotEmission(eng::MeshRenderer* renderer, int slot, bool on);

class CarLightSystem : public eng::Component {
 public:
  static constexpr float kBlinkHalfPeriod = 0.5f;  // real seconds

  eng::Ref<VehicleEletricSystem> vehicleEletricSystem;
  eng::Ref<eng::MeshRenderer> ms;
  int HeadlightId = -1, BrakeId = -1, ReverseId = -1, LeftBlinkerId = -1, RightBlinkerId = -1;

  void OnLightModesChanged(const LightModes& last, const LightModes& current);
  void OnPowerChanged(bool last, bool current);
  void OnBlinkerModeChanged(const BlinkerMode& last, const BlinkerMode& current);

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void Subscribe();
  void Unsubscribe();
  eng::Routine TurnBlinker(bool left);
  eng::Routine Hazard();
  eng::ListenerId modes_ = 0, power_ = 0, blinkers_ = 0;
};

}  // namespace game
