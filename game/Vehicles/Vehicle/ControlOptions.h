#pragma once
// The player's driving options as the driving panels read them: the steering control
// (slider or on-screen joystick) and the gearbox (manual or automatic), kept in the stored
// settings "ControllerMode" (default Slider) and "TransmissionMode" (default Automatic). The
// settings screen changes them through Set, which stores them and raises OnOptionsChanged;
// the panels follow that event while they are open. One per runtime.
#include <cstdint>

#include "engine/core/Event.h"
#include "game/Vehicles/Engine/Engine.h"

namespace eng {
class Runtime;
}

namespace game {

enum class ControllerMode : std::int32_t { Slider = 0, Joystick = 1 };

struct ControlOptionsRecord {
  ControllerMode controllerMode = ControllerMode::Slider;
  TransmissionMode transmissionMode = TransmissionMode::Automatic;
};

class ControlOptions {
 public:
  static ControlOptions& Of(eng::Runtime& rt);

  // The current options (read from the stored settings on first use).
  const ControlOptionsRecord& Options();
  // Stores and announces new options.
  void Set(ControlOptionsRecord options);
  void SetTransmission(TransmissionMode mode);
  void SetController(ControllerMode mode);

  eng::Event<const ControlOptionsRecord&> OnOptionsChanged;

  // Stored keys.
  static constexpr const char* kControllerModeKey = "ControllerMode";
  static constexpr const char* kTransmissionModeKey = "TransmissionMode";

 private:
  void Load();
  eng::Runtime* rt_ = nullptr;
  bool loaded_ = false;
  ControlOptionsRecord options_;
};

}  // namespace game
