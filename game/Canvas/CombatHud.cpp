/*
 * Builds the combat widgets in code, wires them to one another and hands back plain pointers to
 * them in a CombatHud. The weapon button, reload button, wheel and hit marker go under the on-foot
 * screen, so they come and go with it; the passive-mode control and the respawn button go under
 * the HUD's root. The death screen comes last, on a canvas of its own, because its list of objects
 * to hide includes the two root buttons made just before. The wheel, the hit marker and the death
 * panel all start inactive and are switched on by their users.
 */
#include "game/Canvas/CombatHud.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Ads/AdDisplayer.h"
#include "game/Canvas/CombatSprites.h"
#include "game/Canvas/DeathCanvas/DeathCanvas.h"
#include "game/Canvas/HitIndicator.h"
#include "game/Canvas/PassiveMode.h"
#include "game/Canvas/WeaponWheel/ChangeWeapon.h"
#include "game/Canvas/WeaponWheel/WeaponWheel.h"
#include "game/Canvas/WeaponWheel/WeaponWheelWeaponHolder.h"
#include "game/Combat/Respawn.h"
#include "game/Entities/Human/PlayerMovementCanvas.h"
#include "game/Menu/MenuLanguage.h"
#include "game/Minimap/MinimapHud.h"

namespace game {
namespace {

const eng::Rgba kButton{0.12f, 0.14f, 0.2f, 0.78f};
const eng::Rgba kLight{0.97f, 0.97f, 0.98f, 1};
// Which weapon each wheel slot selects: the four weapons around the top right, bare hands
// at the centre's slot, the rest empty.
constexpr int kSlotWeapons[WeaponWheel::kSlots] = {0, 1, 2, 3, -1, WeaponWheelWeaponHolder::kEmpty,
                                                   WeaponWheelWeaponHolder::kEmpty,
                                                   WeaponWheelWeaponHolder::kEmpty};
// Distance from the wheel's centre to each slot's centre. A slot is 160 wide, so its outer edge
// lies at 230 + 80 = 310, inside the wheel's half width of (2 * 230 + 180) / 2 = 320.
constexpr float kWheelRadius = 230;

// The text fills its parent; a caller that wants only part of it narrows the anchors afterwards.
// It takes no raycasts, so a press on the words reaches the control behind them.
eng::Text& Label(eng::GameObject& parent, const char* name, std::string_view text, float size,
                 eng::TextAnchor align = eng::TextAnchor::MiddleCenter) {
  eng::Text& t = eng::ui::CreateText(parent, name, text, size, kLight);
  eng::RectOf(t.GetGameObject()).Stretch();
  t.Alignment = align;
  t.RaycastTarget = false;
  return t;
}

// The caption is found through the child named "Text". Both lookups are guarded: without the image
// or the caption the button simply keeps the look CreateButton gave it.
eng::Button& Button(eng::GameObject& parent, const char* name, std::string_view label, const char* sprite,
                    float fontSize) {
  eng::Button& b = eng::ui::CreateButton(parent, name, label);
  if (auto* img = b.GetComponent<eng::Image>()) {
    img->Sprite = sprite;
    img->Color = kButton;
  }
  if (eng::Transform* t = b.GetTransform().Find("Text"))
    if (auto* text = t->GetGameObject().GetComponent<eng::Text>()) {
      text->Color = kLight;
      text->FontSize = fontSize;
      text->Alignment = eng::TextAnchor::MiddleCenter;
    }
  return b;
}

// Fills weaponButton, reload, wheel and hitIndicator in `out`. The wheel's object is handed both
// to the button and to the on-foot screen, so the two switch the same object.
void BuildWeaponButton(CombatHud& out, eng::GameObject& onFoot, PlayerMovementCanvas& screen) {
  // The button: the weapon's icon over the clip and the reserve.
  eng::Image& back = eng::ui::CreateImage(onFoot, "Arma", kButton, "builtin:circle");
  // Measured from the bottom right corner to the button's centre. It spans 395 to 545 upwards, and
  // the reload button below (centre 360, height 52) ends at 386, which leaves a gap of 9.
  eng::RectOf(back.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-275, 470}, {150, 150});
  ChangeWeapon& button = back.GetGameObject().AddComponent<ChangeWeapon>();
  button.hands = std::string(kHandsSprite);
  eng::Image& icon = eng::ui::CreateImage(back.GetGameObject(), "Icone", eng::Rgba::White(), std::string(kHandsSprite));
  eng::RectOf(icon.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 14}, {104, 104});
  // The press must land on the round background, which carries ChangeWeapon, and not on the icon
  // over it.
  icon.RaycastTarget = false;
  button.img = &icon;
  eng::RectTransform& counts = eng::ui::CreateElement(back.GetGameObject(), "Municao");
  counts.Place({0.5f, 0}, {0.5f, 0}, {0, 12}, {140, 36});
  button.ammo = &Label(counts.GetGameObject(), "Pente", "", 26, eng::TextAnchor::MiddleRight);
  // Label stretched the text over the whole strip; this keeps the left half. Right-aligned here
  // and left-aligned in the other half, the two numbers meet at the middle whatever their lengths.
  eng::RectOf(button.ammo->GetGameObject()).SetAnchors({0, 0}, {0.5f, 1});
  button.ammo2 = &Label(counts.GetGameObject(), "Reserva", "", 26, eng::TextAnchor::MiddleLeft);
  eng::RectOf(button.ammo2->GetGameObject()).SetAnchors({0.5f, 0}, {1, 1});
  out.weaponButton = &button;

  out.reload = &Button(onFoot, "Recarregar", hud_text::kReload, "builtin:rounded", 24);
  eng::RectOf(out.reload->GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-275, 360}, {170, 52});
  // The capture refers to the component itself, not to a local of this function, so it holds for
  // as long as the component lives.
  out.reload->OnClick.Add([&button] { button.Reload(); });

  // The wheel, in the middle of the screen while the button is held.
  eng::RectTransform& wheelRect = eng::ui::CreateElement(onFoot, "RodaDeArmas");
  wheelRect.Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {2 * kWheelRadius + 180, 2 * kWheelRadius + 180});
  eng::GameObject& wheelObject = wheelRect.GetGameObject();
  WeaponWheel& wheel = wheelObject.AddComponent<WeaponWheel>();
  wheel.Normal = std::string(kSlotSprite);
  wheel.Selected = std::string(kSlotSelectedSprite);
  wheel.FistImg = std::string(kHandsSprite);
  // One index ties three things together: the slot's direction, its entry in kSlotWeapons and its
  // place in wheel.pieces. Changing the order of one without the others would make a slot select a
  // weapon it does not show.
  for (int i = 0; i < WeaponWheel::kSlots; ++i) {
    eng::Image& piece = eng::ui::CreateImage(wheelObject, "Espaco " + std::to_string(i), eng::Rgba::White(),
                                             std::string(kSlotSprite));
    piece.RaycastTarget = false;
    eng::RectOf(piece.GetGameObject())
        .Place({0.5f, 0.5f}, {0.5f, 0.5f}, WeaponWheel::SlotDirection(i) * kWheelRadius, {160, 160});
    eng::Image& slotIcon = eng::ui::CreateImage(piece.GetGameObject(), "Icone", eng::Rgba::White());
    slotIcon.RaycastTarget = false;
    eng::RectOf(slotIcon.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {118, 118});
    slotIcon.GetGameObject().AddComponent<WeaponWheelWeaponHolder>().weaponId = kSlotWeapons[i];
    wheel.pieces[static_cast<std::size_t>(i)] = &piece;
  }
  eng::Image& marker = eng::ui::CreateImage(wheelObject, "Marcador", {1, 1, 1, 0.9f}, "builtin:ring");
  marker.RaycastTarget = false;
  eng::RectOf(marker.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {44, 44});
  wheel.point = &eng::RectOf(marker.GetGameObject());
  wheelObject.SetActive(false);
  button.weaponWheel = &wheelObject;
  screen.weaponWheel = &wheelObject;
  out.wheel = &wheel;

  eng::Image& hit = eng::ui::CreateImage(onFoot, "Acerto", eng::Rgba::White(), std::string(kHitSprite));
  hit.RaycastTarget = false;
  eng::RectOf(hit.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {64, 64});
  hit.GetGameObject().AddComponent<HitIndicator>();
  // Starts inactive. Activating the object runs HitIndicator::OnEnable, which restarts its time,
  // and its Update switches it off again.
  hit.GetGameObject().SetActive(false);
  out.hitIndicator = &hit.GetGameObject();
}

void BuildPassiveAndRespawn(CombatHud& out, eng::GameObject& hud) {
  // Counted down from the top edge, hence negative: the margin, the minimap, a gap of 16, a row 60
  // high and another gap of 16. A change to the height of that row has to be repeated here.
  const float top = -kMinimapMargin - kMinimapOuterSize - 16 - 60 - 16;
  eng::Button& passive = Button(hud, "ModoPassivo", "", "builtin:rounded", 24);
  eng::RectOf(passive.GetGameObject()).Place({0, 1}, {0, 1}, {kMinimapMargin, top}, {250, 76});
  eng::GameObject& go = passive.GetGameObject();
  PassiveMode& control = go.AddComponent<PassiveMode>();
  eng::Image& ghost = eng::ui::CreateImage(go, "Fantasma", eng::Rgba::White(), std::string(kGhostSprite));
  ghost.RaycastTarget = false;
  eng::RectOf(ghost.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {56, 56});
  control.ghost = &ghost;
  eng::RectTransform& texts = eng::ui::CreateElement(go, "Textos");
  texts.SetAnchors({0, 0}, {1, 1});
  // The inset of 72 keeps the texts clear of the ghost, which covers 10 to 66 from the left edge.
  texts.Stretch(72, 6, 8, 6);
  eng::Text& caption = Label(texts.GetGameObject(), "Titulo", hud_text::kPassive, 22, eng::TextAnchor::UpperLeft);
  (void)caption;
  // The three state texts fill the same rectangle under the caption, so they would be drawn over
  // each other if shown together.
  auto state = [&](const char* name, std::string_view text, eng::Rgba color) -> eng::Text& {
    eng::Text& t = Label(texts.GetGameObject(), name, text, 26, eng::TextAnchor::LowerLeft);
    t.Color = color;
    return t;
  };
  control.On = &state("Ligado", hud_text::kPassiveOn, {0.55f, 0.9f, 1, 1}).GetGameObject();
  control.Off = &state("Desligado", hud_text::kPassiveOff, {0.8f, 0.8f, 0.82f, 1}).GetGameObject();
  eng::Text& left = state("Espera", "", {1, 0.8f, 0.35f, 1});
  control.cooldown = &left;
  // The same label is given twice: as a text to write the remaining time into, and as an object to
  // show or hide.
  control.Cooldown = &left.GetGameObject();
  control.Cooldown->SetActive(false);
  passive.OnClick.Add([&control] { control.TogglePassiveMode(); });
  out.passive = &control;
  out.passiveButton = &passive;

  out.respawn = &Button(hud, "Reaparecer", hud_text::kRespawn, "builtin:rounded", 24);
  // Directly under the passive button: 76 is that button's height and 14 the gap, so both numbers
  // follow its size.
  eng::RectOf(out.respawn->GetGameObject()).Place({0, 1}, {0, 1}, {kMinimapMargin, top - 76 - 14}, {170, 56});
  out.respawn->GetGameObject().AddComponent<Respawn>();
  out.respawn->OnClick.Add([] { Respawn::RespawnPlayer(); });
}

}  // namespace

// The component sits on the canvas root and only the child panel is switched off, so its routines
// have an active object to run on. Order 40 puts the canvas above the HUD's, which uses 10.
DeathCanvas& BuildDeathScreen(eng::Runtime& rt, const std::vector<eng::GameObject*>& hidden) {
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "TelaDeMorte", 40);
  canvas.ScaleMode = eng::CanvasScaleMode::ScaleWithScreenSize;
  canvas.ReferenceResolution = {1920, 1080};
  eng::GameObject& root = canvas.GetGameObject();
  DeathCanvas& death = root.AddComponent<DeathCanvas>();
  death.ad = &root.AddComponent<DesktopAdDisplayer>();
  eng::RectTransform& panel = eng::ui::CreateElement(root, "Painel");
  panel.Stretch();
  death.screen = &panel.GetGameObject();
  // Created fully transparent, as is the text below; DeathRoutine fades both in to their target
  // colours.
  eng::Image& background = eng::ui::CreateImage(panel.GetGameObject(), "Fundo", {0, 0, 0, 0});
  eng::RectOf(background.GetGameObject()).Stretch();
  death.background = &background;
  eng::Text& died = eng::ui::CreateText(panel.GetGameObject(), "VoceMorreu", hud_text::kYouDied, 110, {0, 0, 0, 0});
  eng::RectOf(died.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 90}, {1400, 160});
  died.Alignment = eng::TextAnchor::MiddleCenter;
  died.RaycastTarget = false;
  death.YouDiedText = &died;
  death.YouDiedTextColor = {0.92f, 0.16f, 0.14f, 1};
  // The label starts empty because DeathCanvas::SetLabel composes it from ReviveT and the
  // countdown.
  eng::Button& revive = Button(panel.GetGameObject(), "Reviver", "", "builtin:rounded", 54);
  eng::RectOf(revive.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -110}, {520, 110});
  if (auto* img = revive.GetComponent<eng::Image>()) img->Color = {1, 1, 1, 0.12f};
  death.ReviveButton = &revive;
  if (eng::Transform* t = revive.GetTransform().Find("Text")) death.ReviveText = t->GetGameObject().GetComponent<eng::Text>();
  death.ReviveTextColor = {1, 1, 1, 1};
  death.ReviveT = {{kLanguagePortuguese, std::string(hud_text::kRevive)},
                   {kLanguageEnglish, std::string(hud_text::kReviveEnglish)}};
  revive.OnClick.Add([&death] { death.Revive(); });
  // Null entries are allowed and skipped: BuildHud passes null for a minimap or a camera button it
  // does not have.
  for (eng::GameObject* go : hidden)
    if (go) death.objsToDisable.emplace_back(go);
  panel.GetGameObject().SetActive(false);
  return death;
}

CombatHud BuildCombatHud(eng::Runtime& rt, eng::GameObject& hud, eng::GameObject& onFoot, PlayerMovementCanvas& screen,
                         std::initializer_list<eng::GameObject*> keepOut) {
  RegisterCombatSprites(rt);
  CombatHud out;
  BuildWeaponButton(out, onFoot, screen);
  BuildPassiveAndRespawn(out, hud);
  std::vector<eng::GameObject*> hidden(keepOut);
  // These two hang from the HUD's root rather than the on-foot screen, so the death screen has to
  // be told of them one by one.
  hidden.push_back(&out.passiveButton->GetGameObject());
  hidden.push_back(&out.respawn->GetGameObject());
  out.death = &BuildDeathScreen(rt, hidden);
  return out;
}

}  // namespace game
