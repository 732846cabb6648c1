#pragma once
// The clock and weather controls: the time of day shown to everyone, and for the room's
// host a rain toggle and a slider over the day. They follow the replicated values every
// step (without raising their own change events) and write through the weather system,
// which only the server obeys.
#include "engine/core/Object.h"

namespace eng {
class Runtime;
class Slider;
class Text;
class Toggle;
}  // namespace eng

namespace game {

class WheaterSystem;

class ChangeWheater : public eng::Component {
 public:
  eng::Ref<eng::Toggle> toggle;
  void ChangeToRain(bool value);
  void Start() override;
  void FixedUpdate() override;
};

class SetDayNight : public eng::Component {
 public:
  eng::Ref<eng::Slider> slider;
  void OnChange(float v);
  void Start() override;
  void Update() override;
};

class ShowDayTime : public eng::Component {
 public:
  eng::Ref<eng::Text> text;
  void Update() override;
};

// Shows the host's controls only on the server (clients keep the clock).
class WheaterControlsVisibility : public eng::Component {
 public:
  eng::Ref<eng::GameObject> hostOnly;
  void Update() override;
};

// The controls' canvas: the clock under the room's buttons, the host's toggle and slider
// beside it.
void BuildWheaterControls(eng::Runtime& rt);

}  // namespace game
