#pragma once
// The lock control of the driving panel: its button opens three options (locked, passengers
// only, unlocked); choosing one locks the seats of the local player's vehicle accordingly,
// if the player is its proprietor. The button shows the current state.
#include <array>

#include "engine/core/Object.h"

namespace eng {
class Text;
}

namespace game {

class Vehicle;

class LockVehicle : public eng::Component {
 public:
  // The option objects by VehicleLockState (Locked, Passagers, Unlocked).
  std::array<eng::Ref<eng::GameObject>, 3> objs;
  // The control's own label, showing the current state.
  eng::Ref<eng::Text> img;
  bool active = false;

  // The texts of the three states.
  static const char* StateName(int state);

  void Toggle();
  void SetLockState(int state);
  // The vehicle the local player sits in, or none.
  static Vehicle* LocalVehicle();

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Refresh();
  void ShowOptions(bool shown);
};

}  // namespace game
