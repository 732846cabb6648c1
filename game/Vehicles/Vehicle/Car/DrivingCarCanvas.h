#pragma once
// The car's driving screen ("DrivingCar"), shown while the local player sits in a car's
// driver's seat: the pedals (throttle, brake, handbrake), the steering slider or on-screen
// joystick (the player's ControllerMode), the gear buttons (shown in manual), the engine,
// lights, blinker and lock buttons, the suspension slider, the vehicle's own option buttons,
// the no-fuel warning and the speed and gear readout. It works the car through the driving
// controls it is (CarDrivingControls), and keeps the camera behind the car while the player
// does not turn it.
//
// Keys on the desktop: W / up arrow throttle, S / down arrow brake (and reverse), A D or the
// arrows steer, Space handbrake, E / Q gear up and down (manual), L headlights, M manual or
// automatic gearbox, F gets out.
#include <vector>

#include "engine/core/Object.h"
#include "engine/input/Keys.h"
#include "game/Vehicles/Vehicle/Car/CarDrivingControls.h"
#include "game/Vehicles/Vehicle/ControlOptions.h"

namespace eng {
class Slider;
class Joystick;
class Runtime;
class Text;
class Image;
}  // namespace eng

namespace game {

class Car;
class GetVelocityCar;
class HoldButton;
class HudCanvas;
class Vehicle;

inline constexpr std::string_view kDrivingCarScreen = "DrivingCar";

class DrivingCarCanvas : public CarDrivingControls {
 public:
  eng::Ref<HoldButton> throttle, brake, handbrake;
  eng::Ref<eng::Slider> slider;
  eng::Ref<eng::Joystick> joystick;
  eng::Ref<eng::Slider> suspensionSlider;
  eng::Ref<eng::GameObject> optionContent;
  // Makes one option button under optionContent.
  std::function<eng::GameObject&(eng::GameObject& parent, const std::string& label, const std::string& icon)>
      optionTemplate;
  eng::Ref<eng::GameObject> gear;    // the gear buttons
  eng::Ref<eng::GameObject> noFuel;  // "Sem combustível"
  eng::Ref<eng::Image> rpmBar;       // the engine's revs, 0..1 of MaxRPM
  eng::Ref<GetVelocityCar> readout;  // speed and gear
  std::vector<eng::Ref<eng::GameObject>> options;
  eng::Key gearUpKey = eng::Key::E, gearDownKey = eng::Key::Q;
  eng::Key lightsKey = eng::Key::L, transmissionKey = eng::Key::M;
  eng::Key exitKey = eng::Key::F;

  // The car the local player's seat belongs to, or none.
  static Car* LocalCar();

  // ---- Buttons -------------------------------------------------------------------------
  void ToggleEngine();
  void ToggleHeadlights();
  void ToggleWarningLight();
  void ToggleLeftBlinker();
  void ToggleRightBlinker();
  void SetSuspension(float value);
  // The local character asks to leave its seat.
  void ExitVehicle();
  void ChangeControls(const ControlOptionsRecord& options);

  // Reads the buttons, the slider or joystick and the keys into the pedals and steering.
  void ReadControls();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void MakeOptionButtons(Vehicle& vehicle);
  void ChaseCamera(const Car& car);
  eng::ListenerId optionsListener_ = 0;
};

// Builds the screen under the HUD's root (hidden) and registers it as "DrivingCar".
DrivingCarCanvas& BuildDrivingCarScreen(HudCanvas& hud);

}  // namespace game
