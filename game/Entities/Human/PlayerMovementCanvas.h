#pragma once
// The on-foot screen of the HUD: turns the on-screen stick and the keyboard axes
// ("Horizontal", "Vertical": WASD and the arrows) into the local player's MovementInput
// every frame, looking away from the camera, sets the camera's distance, and offers the
// enter-vehicle, fire, aim and emote buttons. One per HUD (Instance).
//
// The screen switcher shows it by enabling this component (or its object) and hides it by
// disabling it. The screen owns the local player's input record and hands it to whichever
// character is the local player's (again when that changes).
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"
#include "engine/input/Keys.h"
#include "engine/ui/Joystick.h"
#include "game/Entities/Human/MovementInput.h"

namespace game {

class Player;

class PlayerMovementCanvas : public eng::Component {
 public:
  // The on-foot screen of the current runtime, or none.
  static PlayerMovementCanvas* Instance() { return InstanceSlot().Get(); }

  eng::Ref<eng::Joystick> joystick;
  eng::Ref<eng::GameObject> EnterVehicleBtn;
  float distanceOffsetWhenIdle = -1.0f;
  float distanceOffsetWhenAiming = -2.0f;
  float distanceOffsetWhenRunning = 0.0f;
  eng::Ref<eng::GameObject> weaponWheel;
  std::vector<eng::Ref<eng::GameObject>> objsToDisable;
  float realDistanceOffset = 0;
  std::shared_ptr<MovementInput> input = std::make_shared<MovementInput>();
  // The key that does what the enter-vehicle button does.
  eng::Key enterKey = eng::Key::F;

  // Shoulder offset the camera takes while this screen is shown.
  static constexpr float kShoulderOffset = 0.5f;

  // Shows the enter-vehicle button exactly while `value` (the local player's OnVehicleNear).
  static void OnVehicleNear(bool value);
  // Buttons.
  void EnterVehicle();
  void Fire();
  void Aim();
  void StopAiming();
  void SelectEmote(int value);

  // Reads the stick and the keys into `input` (what Update does each frame).
  void ReadInput();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Hands `input` to the local player's character when it is a new one.
  void BindLocalPlayer();
  void UpdateCameraDistance();

  eng::Ref<Player> bound_;
  eng::ListenerId nearListener_ = 0;

  struct Tag {};
  static eng::Ref<PlayerMovementCanvas>& InstanceSlot() {
    return eng::PerRuntime<eng::Ref<PlayerMovementCanvas>, Tag>();
  }
};

}  // namespace game
