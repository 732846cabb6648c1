#pragma once
// The motorcycle's driving screen ("DrivingMotorcycle"), shown while the local player rides
// a motorcycle: throttle, brakes (rear and front), wheelie and clutch buttons, the steering
// slider or joystick (the player's ControllerMode; the wheelie button goes with the slider),
// gear buttons (manual), the headlights and exit buttons, the trick list ("Manobras": none
// plus the rider seat's tricks), the no-fuel warning, the speed, gear and fuel. The exit
// button hides during a wheelie. It keeps the camera behind the bike (lower and to the side
// on a wheelie) while the player does not turn it.
//
// Keys on the desktop: W / up throttle, S / down rear brake, Space front brake, left shift
// throttle and wheelie at once, X clutch (C is the camera's), A D or the arrows steer, E / Q
// gears (manual), L headlights, M manual or automatic, 0..4 the tricks (0: none), F gets off.
#include <vector>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"
#include "game/Vehicles/Vehicle/ControlOptions.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/MotorcycleDrivingControls.h"

namespace eng {
class Slider;
class Joystick;
class Text;
class Image;
}  // namespace eng

namespace game {

class HoldButton;
class HudCanvas;
class Motorcycle;
class TricksController;

inline constexpr std::string_view kDrivingMotorcycleScreen = "DrivingMotorcycle";

class DrivingMotorcycleCanvas : public MotorcycleDrivingControls {
 public:
  static DrivingMotorcycleCanvas* Instance;

  eng::Ref<HoldButton> throttle, brake, handbrake, wheelie, clutch;
  eng::Ref<eng::Slider> slider;
  eng::Ref<eng::Joystick> joystick;
  eng::Ref<eng::GameObject> ExitMotorcycle;
  eng::Ref<eng::GameObject> trickContent;
  std::function<eng::GameObject&(eng::GameObject& parent, const std::string& label, int index)> trickTemplate;
  eng::Ref<eng::GameObject> gear, noFuel, manobras;
  eng::Ref<eng::Text> speedText, fuelText;
  std::vector<eng::Ref<eng::GameObject>> tricks;
  eng::Key gearUpKey = eng::Key::E, gearDownKey = eng::Key::Q, lightsKey = eng::Key::L,
           transmissionKey = eng::Key::M, exitKey = eng::Key::F, wheelieHoldKey = eng::Key::LeftShift;

  // The motorcycle the local player's seat belongs to, or none.
  static Motorcycle* LocalMotorcycle();
  TricksController* Tricks() const;

  void ToggleHeadlights();
  void ExitVehicle();
  void SetTrick(int index);
  void ChangeControls(const ControlOptionsRecord& options);
  void ReadControls();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void MakeTrickButtons();
  void ClearTrickButtons();
  eng::ListenerId optionsListener_ = 0;
};

DrivingMotorcycleCanvas& BuildDrivingMotorcycleScreen(HudCanvas& hud);

}  // namespace game
