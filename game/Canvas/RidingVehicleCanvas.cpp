/*
 * Builds the passenger's screen and runs it while it is active. The key and the button both end in
 * ExitVehicle, which only raises an event on the local character and does not touch the seat or
 * this screen. Enabling the screen resets the camera's offsets and sets its motorcycle flag,
 * disabling it clears the flag, and in between each Update has the camera chase the vehicle's
 * heading.
 */
#include "game/Canvas/RidingVehicleCanvas.h"

#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

namespace {

const eng::Rgba kPanel{0.12f, 0.14f, 0.2f, 0.85f};
const eng::Rgba kLight{0.97f, 0.97f, 0.98f, 1};

EntityController* LocalCharacter() {
  Player* p = Player::Owner();
  return p ? p->EntityController() : nullptr;
}

}  // namespace

void RidingVehicleCanvas::ExitVehicle() {
  if (EntityController* e = LocalCharacter()) e->ExitSeat.Raise();
}

void RidingVehicleCanvas::OnEnable() {
  if (CameraBrain* camera = CameraBrain::Instance()) {
    camera->SetOffset({0, 0, 0});
    camera->SetDistanceOffset(0);
    camera->OnMotorcycle = true;
  }
}

void RidingVehicleCanvas::OnDisable() {
  if (CameraBrain* camera = CameraBrain::Instance()) camera->OnMotorcycle = false;
}

void RidingVehicleCanvas::Update() {
  if (eng::Input::Of(GetRuntime()).GetKeyDown(exitKey)) ExitVehicle();
  const EntityController* e = LocalCharacter();
  const Seat* seat = e ? e->TargetSeat() : nullptr;
  const Vehicle* v = seat ? seat->GetVehicle() : nullptr;
  CameraBrain* camera = CameraBrain::Instance();
  // Without a character, seat, vehicle or camera there is no heading to follow, so the camera is
  // left as it is.
  if (!v || !camera) return;
  const eng::Vec3 f = v->Forward();
  // The heading is measured about the up axis with the forward vector's y dropped, so a vehicle
  // climbing a slope does not change it; facing world forward gives 0.
  camera->ChaseToward(15, eng::Vec3::SignedAngle(eng::Vec3::Forward(), {f.x, 0, f.z}, eng::Vec3::Up()));
}

RidingVehicleCanvas& BuildRidingVehicleScreen(HudCanvas& canvas) {
  eng::GameObject& hud = canvas.GetGameObject();
  eng::RectTransform& rect = eng::ui::CreateElement(hud, std::string(kRidingVehicleScreen));
  // Anchors in opposite corners with a zero size delta make the screen fill its parent at any
  // size.
  rect.SetAnchors({0, 0}, {1, 1});
  rect.SizeDelta = {0, 0};
  eng::GameObject& screen = rect.GetGameObject();
  screen.AddComponent<eng::Canvas>();
  // Hidden before the panel is added, so that building the HUD does not run OnEnable and change
  // the camera.
  screen.SetActive(false);
  RidingVehicleCanvas& panel = screen.AddComponent<RidingVehicleCanvas>();

  // The way out, where the on-foot screen has its enter button.
  eng::Button& exit = eng::ui::CreateButton(screen, "SairDoVeiculo", hud_text::kLeaveVehicle);
  eng::RectOf(exit.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-250, 420}, {150, 150});
  if (auto* img = exit.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:circle";
    img->Color = kPanel;
  }
  if (eng::Transform* t = exit.GetTransform().Find("Text"))
    if (auto* label = t->GetGameObject().GetComponent<eng::Text>()) {
      label->Color = kLight;
      label->FontSize = 30;
      label->Alignment = eng::TextAnchor::MiddleCenter;
    }
  // The listener keeps a reference to the panel, which is sound only while the button lives no
  // longer than the screen object it sits under.
  exit.OnClick.Add([&panel] { panel.ExitVehicle(); });

  eng::Image& hintBack = eng::ui::CreateImage(screen, "Dica", kPanel, "builtin:rounded");
  eng::RectOf(hintBack.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 60}, {760, 64});
  // Neither the strip nor its text catches the pointer, so a touch there reaches what lies
  // beneath.
  hintBack.RaycastTarget = false;
  eng::Text& hint = eng::ui::CreateText(hintBack.GetGameObject(), "Texto", hud_text::kRidingHint, 30, kLight);
  eng::RectTransform& hintRect = eng::RectOf(hint.GetGameObject());
  hintRect.SetAnchors({0, 0}, {1, 1});
  hintRect.SizeDelta = {0, 0};
  hint.Alignment = eng::TextAnchor::MiddleCenter;
  hint.RaycastTarget = false;

  canvas.screens[std::string(kRidingVehicleScreen)] = &screen;
  return panel;
}

}  // namespace game
