#pragma once
// The driving panels' speed readouts. GetVelocity writes "45(3)": km/h without decimals and
// the gear. GetVelocityCar shows a smoothed speed on a needle and in a text, and the gear as
// "N" (changing), "R" (reverse) or its number.
#include "engine/core/Object.h"

namespace eng {
class Text;
class RectTransform;
}  // namespace eng

namespace game {

class Vehicle;

// The text "km/h(gear)" of a vehicle.
std::string SpeedAndGearText(const Vehicle& vehicle);
// "N", "R" or the gear's number, for a car's engine state.
std::string GearText(int currentGear, int gearCount, bool lastGearReverse);

class GetVelocity : public eng::Component {
 public:
  eng::Ref<eng::Text> text;
  eng::Ref<Vehicle> vehicle;
  void Update() override;
};

class GetVelocityCar : public eng::Component {
 public:
  eng::Ref<eng::RectTransform> indicator;  // the needle (optional)
  eng::Ref<eng::Text> Speed, Gear;
  float MaxVel = 220, MinRotation = 120, MaxRotation = -120;
  bool lastGearReverse = true;
  float velocity = 0;  // smoothed km/h
  eng::Ref<Vehicle> vehicle;

  void FixedUpdate() override;
};

}  // namespace game
