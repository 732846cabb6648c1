#pragma once
// A vehicle's driving input: what the driving screen (or an NPC driver) writes and the
// engine, gearbox and wheels read. One per vehicle.
#include "engine/core/Event.h"

namespace game {

class VehicleInputSystem {
 public:
  float Throttle = 0;   // 0..1
  float HandBrake = 0;  // 0..1
  float Steering = 0;   // -1..1, negative to the left
  float Clutch = 0;     // 0..1, non-zero disconnects the engine
  bool isChangingGear = false;
  // Raised with the new value before a different brake value is stored.
  eng::Event<float> OnBrakeChanged;

  float Brake() const { return brake; }
  void SetBrake(float value) {
    if (value == brake) return;
    OnBrakeChanged.Raise(value);
    brake = value;
  }
  // Lets go of everything but the steering.
  void ResetValues() {
    Throttle = 0;
    HandBrake = 0;
    Clutch = 0;
    SetBrake(0);
    isChangingGear = false;
  }

 private:
  float brake = 0;
};

}  // namespace game
