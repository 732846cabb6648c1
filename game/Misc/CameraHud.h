#pragma once
// The HUD's parts of the camera: the region under every other control that turns the view
// when dragged (a right click on it, without dragging, toggles aiming on the on-foot
// screen; a left click fires), the crosshair at the centre of the on-foot screen, and the button (and the C key)
// that switches between first and third person.
#include <string_view>

#include "engine/core/Object.h"

namespace eng {
class Button;
class Image;
class Runtime;
}  // namespace eng

namespace game {

class DragCamera;

namespace hud_text {
inline constexpr std::string_view kFirstPerson = "Câmera";
}  // namespace hud_text

// Switches first person with the C key (not while a text field takes the keys).
class CameraKeys final : public eng::Component {
 public:
  void Update() override;
};

struct CameraHud {
  DragCamera* drag = nullptr;
  eng::Image* crosshair = nullptr;
  eng::Button* firstPerson = nullptr;
};

// `hud` is the HUD's root; `onFoot` the on-foot screen (the crosshair is part of it).
CameraHud BuildCameraHud(eng::Runtime& rt, eng::GameObject& hud, eng::GameObject& onFoot);

}  // namespace game
