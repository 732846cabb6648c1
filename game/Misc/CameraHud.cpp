/*
 * Builds the HUD controls that act on the camera and the on-foot screen. Their handlers capture
 * nothing and look up the current instance at each press, so they follow a replaced one and do
 * nothing when there is none. The key and the button end in the same ToggleFirstPerson call.
 */
#include "game/Misc/CameraHud.h"

#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/Misc/CameraBrain.h"
#include "game/Misc/DragCamera.h"
#include "game/Minimap/MinimapHud.h"

namespace game {

void CameraKeys::Update() {
  if (!eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::C)) return;
  if (eng::UiWorld::Of(GetRuntime()).WantsTextInput()) return;  // a "v" typed into a field
  if (CameraBrain* camera = CameraBrain::Instance()) camera->ToggleFirstPerson();
}

CameraHud BuildCameraHud(eng::Runtime& rt, eng::GameObject& hud, eng::GameObject& onFoot) {
  CameraHud out;
  // Drawn first, so every button and stick lies above it and keeps its own presses.
  eng::Image& region = eng::ui::CreateImage(hud, "ArrastarCamera", eng::Rgba::Clear());
  eng::RectOf(region.GetGameObject()).Stretch();
  region.GetTransform().SetSiblingIndex(0);
  DragCamera& drag = region.GetGameObject().AddComponent<DragCamera>();
  // The region hangs on the HUD root, not on the on-foot screen, so clicks can arrive while that
  // screen is hidden; the active check drops them.
  drag.OnSecondaryClick.Add([] {
    if (PlayerMovementCanvas* screen = PlayerMovementCanvas::Instance(); screen && screen->IsActiveAndEnabled())
      screen->Aim();
  });
  drag.OnPrimaryClick.Add([] {
    if (PlayerMovementCanvas* screen = PlayerMovementCanvas::Instance(); screen && screen->IsActiveAndEnabled())
      screen->Fire();
  });
  region.GetGameObject().AddComponent<CameraKeys>();
  out.drag = &drag;

  eng::Image& crosshair = eng::ui::CreateImage(onFoot, "Mira", eng::Rgba::White(), "builtin:ring");
  eng::RectOf(crosshair.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {30, 30});
  // The crosshair lies above the drag region, and as a raycast target it would take the presses
  // meant for it.
  crosshair.RaycastTarget = false;
  out.crosshair = &crosshair;

  // The y offset below adds the margin, the minimap's outer size and a gap of 16.
  eng::Button& toggle = eng::ui::CreateButton(hud, "PrimeiraPessoa", hud_text::kFirstPerson);
  // Under the minimap.
  eng::RectOf(toggle.GetGameObject())
      .Place({0, 1}, {0, 1}, {kMinimapMargin, -kMinimapMargin - kMinimapOuterSize - 16}, {170, 60});
  if (auto* img = toggle.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:rounded";
    img->Color = {0.12f, 0.14f, 0.2f, 0.78f};
  }
  // The label is a child object found by name; without a child called Text the button keeps the
  // label style it was created with.
  if (eng::Transform* t = toggle.GetTransform().Find("Text"))
    if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) {
      text->Color = {0.97f, 0.97f, 0.98f, 1};
      text->FontSize = 28;
      text->Alignment = eng::TextAnchor::MiddleCenter;
    }
  toggle.OnClick.Add([] {
    if (CameraBrain* camera = CameraBrain::Instance()) camera->ToggleFirstPerson();
  });
  out.firstPerson = &toggle;
  return out;
}

}  // namespace game
