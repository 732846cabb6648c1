#pragma once
// The weapon wheel: eight slots around a centre, open while the weapon button is held. The
// pointer's movement (the button's `direction`) moves a marker from the centre, at most 280
// units out; the slot under the marker's direction is the selected one (slot 4 at the
// centre), and closing the wheel chooses it (OnSelect with the slot's weapon id).
#include <array>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Image;
class RectTransform;
}  // namespace eng

namespace game {

class WeaponWheel : public eng::Component {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kCentreSlot = 4;
  static constexpr float kRim = 280;         // the marker's farthest distance from the centre
  static constexpr float kGain = 30;         // wheel units per unit of the button's direction
  static constexpr float kTurnDegrees = -25;  // the slots' turn against the straight compass

  eng::Ref<eng::RectTransform> point;
  std::array<eng::Ref<eng::Image>, kSlots> pieces;  // each with a WeaponWheelWeaponHolder below it
  std::string Normal, Selected;                      // slot sprites
  std::string FistImg;                               // the bare-hands icon
  eng::Vec2 direction;
  eng::Event<int> OnSelect;
  int selected = kCentreSlot;

  // The slot of a marker offset: turned by -25 degrees, measured as a signed angle from
  // straight down (positive to the right), slot floor((180 - angle) / 45), kept to 0..7
  // (an angle of exactly -180 would give 8).
  static int SlotFor(eng::Vec2 offset);
  // The slot of that signed angle in degrees (-180..180).
  static int SlotForAngle(float degrees);
  // The middle of a slot's sector, as a unit direction (where its piece is drawn).
  static eng::Vec2 SlotDirection(int slot);

  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  void ShowSlots();
  void SetSprites(int highlighted);

  bool opened_ = false;
};

}  // namespace game
