#pragma once
// The HUD's screen switcher: a registry of screens by name ("PlayerMovement", "DrivingCar",
// "DrivingMotorcycle", "RidingVehicle", ...) of which at most one is shown. Showing a screen
// activates its object (and so its components) and hides every other registered screen.
//
// Misuse is reported in the log and changes nothing in the registry:
//   AddCanvas of a taken name      "<name> already exists, you should try another name."
//   RemoveCanvas of an unknown one "<name> don't exist, you should try another name."
//   ActivateCanvas of an unknown   "Unable to find canvas: <name>" (every screen is then
//                                  hidden, so no control screen is left over a state it
//                                  does not belong to, such as the on-foot buttons while
//                                  driving a car that has no screen yet)
//
// One per runtime (Instance); it registers itself when it wakes. Tests put doubles in its
// place by overriding ActivateCanvas and DeactivateAllCanvases.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

// A screen as the scene lists it.
struct CanvasRef {
  eng::Ref<eng::GameObject> Canvas;
  std::string CanvasName;
};

class CanvasController : public eng::Component {
 public:
  // The HUD of the current runtime, or none.
  static CanvasController* Instance() { return InstanceSlot().Get(); }
  static void SetInstance(CanvasController* c) { InstanceSlot() = c; }

  // ---- Scene data ------------------------------------------------------------------------
  // The screens the registry starts with (read when it wakes).
  std::vector<CanvasRef> canvases;
  // The warning shown while the local player stands in a safe zone.
  eng::Ref<eng::GameObject> safezoneWarning;
  // The phone, switched on when the HUD is.
  eng::Ref<eng::GameObject> cellphone;
  // Objects switched off when the HUD is enabled.
  std::vector<eng::Ref<eng::GameObject>> objsToDisableWhenCanvasControllerEnabled;

  // ---- The registry ----------------------------------------------------------------------
  // Screens by name.
  std::map<std::string, eng::Ref<eng::GameObject>, std::less<>> Canvases;

  // False (logged) when the name is taken / not registered.
  bool AddCanvas(std::string_view canvasName, eng::GameObject* canvas);
  bool RemoveCanvas(std::string_view canvasName);
  // Shows the named screen and hides the others; an unknown name is logged and hides every
  // screen.
  virtual void ActivateCanvas(std::string_view canvasName);
  virtual void DeactivateAllCanvases();
  // The screen shown now ("" when none).
  const std::string& Shown() const { return shown_; }

  // The local player's character asks to leave its seat (the driving screens' exit button).
  void ExitVehicle();

  void Awake() override;
  void OnEnable() override;
  void OnDestroy() override;

 private:
  std::string shown_;
  struct Tag {};
  static eng::Ref<CanvasController>& InstanceSlot() { return eng::PerRuntime<eng::Ref<CanvasController>, Tag>(); }
};

}  // namespace game
