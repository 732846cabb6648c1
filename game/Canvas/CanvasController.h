#pragma once
// The HUD's screen switcher as the characters see it. The HUD implements it and sets
// Instance when it is created.
#include <string_view>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

class CanvasController : public eng::Component {
 public:
  // The HUD of the current runtime, or none.
  static CanvasController* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(CanvasController* c) { InstanceSlot() = c; }

  // Shows the named screen ("PlayerMovement", "DrivingCar", "DrivingMotorcycle",
  // "RidingVehicle") and hides the others.
  virtual void ActivateCanvas(std::string_view name) = 0;
  virtual void DeactivateAllCanvases() = 0;

  // The warning shown while the local player stands in a safe zone.
  eng::Ref<eng::GameObject> safezoneWarning;

 private:
  struct Tag {};
  static eng::Ref<CanvasController>& InstanceSlot() { return eng::PerRuntime<eng::Ref<CanvasController>, Tag>(); }
};

}  // namespace game
