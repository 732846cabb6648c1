/*
 * Assembles the whole HUD on one canvas and returns pointers to its parts. The on-foot screen is
 * built first, since the emote, camera and combat builders attach to it; the other parts then go
 * under the root. Links between parts are made only once both ends exist: the death screen and the
 * shop receive the objects they hide, and the tutorial receives the notice and the shop. The emote
 * ring is moved last, because its place among its siblings decides what it covers.
 */
#include "game/Canvas/HudCanvas.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/Tutorial/TutorialController.h"

namespace game {
namespace {

const eng::Rgba kButton{0.12f, 0.14f, 0.2f, 0.78f};
const eng::Rgba kLight{0.97f, 0.97f, 0.98f, 1};
const eng::Rgba kStickBack{1, 1, 1, 0.28f};
const eng::Rgba kStickHandle{1, 1, 1, 0.85f};
const eng::Rgba kSafe{0.2f, 0.75f, 0.35f, 0.9f};

// A screen is a full-size child of the HUD: the anchors sit at the parent's corners and the zero
// SizeDelta adds nothing, so it follows every change of size.
eng::GameObject& Screen(eng::Runtime& rt, eng::GameObject& hud, std::string name) {
  eng::RectTransform& rect = eng::ui::CreateElement(hud, std::move(name));
  rect.SetAnchors({0, 0}, {1, 1});
  rect.SizeDelta = {0, 0};
  eng::GameObject& go = rect.GetGameObject();
  go.AddComponent<eng::Canvas>();
  return go;
}

// The offset runs from the bottom right corner to the button's centre, so x is negative and y
// positive. The fire button, at -170, 190 with size 190, covers 75 to 265 from the right edge and
// 95 to 285 from the bottom.
eng::Button& RoundButton(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 fromBottomRight,
                         float size) {
  eng::Button& b = eng::ui::CreateButton(parent, std::move(name), label);
  eng::RectOf(b.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, fromBottomRight, {size, size});
  if (auto* img = b.GetComponent<eng::Image>()) {
    img->Sprite = "builtin:circle";
    img->Color = kButton;
  }
  if (eng::Transform* t = b.GetTransform().Find("Text"))
    if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) {
      text->Color = kLight;
      text->FontSize = 30;
      text->Alignment = eng::TextAnchor::MiddleCenter;
    }
  return b;
}

}  // namespace

Hud BuildHud(eng::Runtime& rt) {
  Hud out;
  // Order 10 keeps the HUD under the death screen's canvas, which has 40.
  eng::Canvas& root = eng::ui::CreateCanvas(rt, "HUD", 10);
  // Scaled as the room's screens over it are, so neither covers the other at any size.
  root.ScaleMode = eng::CanvasScaleMode::ScaleWithScreenSize;
  root.ReferenceResolution = {1920, 1080};
  root.ScreenMatch = eng::CanvasScreenMatch::Expand;
  eng::GameObject& hud = root.GetGameObject();
  out.canvas = &hud.AddComponent<HudCanvas>();

  // The on-foot screen.
  eng::GameObject& onFoot = Screen(rt, hud, std::string(kPlayerMovementScreen));
  out.playerMovement = &onFoot;
  eng::Joystick& stick = eng::ui::CreateJoystick(onFoot, "Joystick");
  eng::RectOf(stick.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {250, 250}, {320, 320});
  if (auto* img = stick.GetComponent<eng::Image>()) img->Color = kStickBack;
  if (eng::Transform* h = stick.GetTransform().Find("Handle")) {
    if (auto* img = h->GetGameObject().GetComponent<eng::Image>()) img->Color = kStickHandle;
  }
  stick.DeadZone = 0.05f;
  out.joystick = &stick;

  out.fire = &RoundButton(onFoot, "Atirar", hud_text::kFire, {-170, 190}, 190);
  out.aim = &RoundButton(onFoot, "Mirar", hud_text::kAim, {-390, 130}, 150);
  out.enterVehicle = &RoundButton(onFoot, "EntrarVeiculo", hud_text::kEnterVehicle, {-250, 420}, 150);
  // Starts hidden; PlayerMovementCanvas receives this same object below as EnterVehicleBtn.
  out.enterVehicle->GetGameObject().SetActive(false);

  eng::Image& hintBack = eng::ui::CreateImage(onFoot, "Dica", kButton, "builtin:rounded");
  eng::RectOf(hintBack.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 60}, {760, 64});
  // The hint is only read, so presses pass through it to whatever lies behind.
  hintBack.RaycastTarget = false;
  eng::Text& hint = eng::ui::CreateText(hintBack.GetGameObject(), "Texto", hud_text::kWalkHint, 30, kLight);
  eng::RectTransform& hintRect = eng::RectOf(hint.GetGameObject());
  hintRect.SetAnchors({0, 0}, {1, 1});
  hintRect.SizeDelta = {0, 0};
  hint.Alignment = eng::TextAnchor::MiddleCenter;
  hint.RaycastTarget = false;
  out.hint = &hint;

  // Added once the joystick and the buttons exist, because it is given them here. The click
  // handlers keep a reference to this component, so it has to live as long as the buttons.
  PlayerMovementCanvas& screen = onFoot.AddComponent<PlayerMovementCanvas>();
  screen.joystick = &stick;
  screen.EnterVehicleBtn = &out.enterVehicle->GetGameObject();
  out.fire->OnClick.Add([&screen] { screen.Fire(); });
  out.aim->OnClick.Add([&screen] { screen.Aim(); });
  out.enterVehicle->OnClick.Add([&screen] { screen.EnterVehicle(); });
  out.onFoot = &screen;
  out.emotes = BuildEmoteHud(rt, onFoot, screen);
  out.canvas->screens[std::string(kPlayerMovementScreen)] = &onFoot;
  // The screen is switched off already here, and the camera and combat builders below still
  // receive it while it is inactive.
  onFoot.SetActive(false);

  // Shown by the character while it stands in a safe zone; under a holder of its own, which
  // screens that cover the top of the view (the clothing shop's) switch off meanwhile.
  eng::RectTransform& safeHolder = eng::ui::CreateElement(hud, "AreaZonaSegura");
  safeHolder.Stretch();
  eng::Image& safe = eng::ui::CreateImage(safeHolder.GetGameObject(), "ZonaSegura", kSafe, "builtin:rounded");
  eng::RectOf(safe.GetGameObject()).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -60}, {360, 64});
  safe.RaycastTarget = false;
  eng::Text& safeText = eng::ui::CreateText(safe.GetGameObject(), "Texto", hud_text::kSafeZone, 32, kLight);
  eng::RectTransform& safeRect = eng::RectOf(safeText.GetGameObject());
  safeRect.SetAnchors({0, 0}, {1, 1});
  safeRect.SizeDelta = {0, 0};
  safeText.Alignment = eng::TextAnchor::MiddleCenter;
  // The warning and its holder are separate switches: it is visible only while both are active, so
  // a screen that hides the holder does not disturb the character's own setting.
  safe.GetGameObject().SetActive(false);
  out.canvas->safezoneWarning = &safe.GetGameObject();

  out.camera = BuildCameraHud(rt, hud, onFoot);
  out.minimap = BuildMinimapHud(rt, hud);
  // The frame's parent is the object that holds the whole minimap corner, so hiding it takes
  // everything under it along. Null when there is no frame.
  eng::Transform* minimap = out.minimap.frame ? out.minimap.frame->GetTransform().Parent() : nullptr;
  out.combat = BuildCombatHud(rt, hud, onFoot, screen,
                              {minimap ? &minimap->GetGameObject() : nullptr,
                               out.camera.firstPerson ? &out.camera.firstPerson->GetGameObject() : nullptr});
  out.chat = BuildChatHud(rt, hud);
  out.tutorial = &BuildTutorial(rt, hud);
  out.notice = BuildFirstStartNotice(rt, hud);
  // The tutorial is built before the notice, so it can only be told of it here.
  out.tutorial->notice = out.notice.panel;
  out.shop = &BuildClothingShopCanvas(rt, hud, SharedWardrobeContent()->shop);
  out.tutorial->hideWhileShown.emplace_back(&out.shop->GetGameObject());
  // This assignment replaces the list, so the minimap's corner has to be appended after it.
  out.shop->objsToHide = {&out.camera.firstPerson->GetGameObject(), &safeHolder.GetGameObject()};
  if (out.minimap.frame)
    if (eng::Transform* corner = out.minimap.frame->GetTransform().Parent())
      out.shop->objsToHide.emplace_back(&corner->GetGameObject());
  // The emote ring over everything built above (the chat's history sat on its left buttons);
  // the wheel stays on the on-foot screen and closes the ring when that screen goes.
  if (out.emotes.wheel)
    if (eng::GameObject* ring = out.emotes.wheel->ring.Get()) {
      // With false the ring keeps its local placement under the new parent instead of its place in
      // the world.
      ring->GetTransform().SetParent(&hud.GetTransform(), false);
      // Last among its siblings, it is drawn over them. Anything added to the HUD's root after
      // this would cover the ring, so new parts belong above this block.
      ring->GetTransform().SetAsLastSibling();
    }
  return out;
}

}  // namespace game
