// The layout of the car's driving screen (1920 x 1080 reference): pedals at the bottom right,
// the steering at the bottom left, the speed and gear at the bottom centre, the car's buttons
// in a row along the top (clear of the minimap and the room's buttons), the suspension on
// the right, the no-fuel warning under the row.
#include <string>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/Buttons/HoldButton.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Vehicles/Vehicle/Car/Car.h"
#include "game/Vehicles/Vehicle/Car/DrivingCarCanvas.h"
#include "game/Vehicles/Vehicle/Car/GetVelocityCar.h"
#include "game/Vehicles/Vehicle/DrivingPanelParts.h"
#include "game/Vehicles/Vehicle/Seats/EnterSides/LockVehicle.h"

namespace game {

namespace {

using driving_panel::kBrake;
using driving_panel::kLight;
using driving_panel::kPanel;
using driving_panel::kThrottle;
using driving_panel::kWarning;
using driving_panel::Label;
using driving_panel::PanelButton;
using driving_panel::Readout;

namespace text {
// The words the player reads, apart from the object names used below. kThrottle and kBrake are
// also the names of colours taken from driving_panel, so the labels are written with text:: in
// front.
constexpr std::string_view kThrottle = "Acelerar";
constexpr std::string_view kBrake = "Frear";
constexpr std::string_view kHandbrake = "Freio de mão";
constexpr std::string_view kEngine = "Motor";
constexpr std::string_view kLights = "Faróis";
constexpr std::string_view kHazard = "Alerta";
constexpr std::string_view kLeft = "< Seta";
constexpr std::string_view kRight = "Seta >";
constexpr std::string_view kExit = "Sair";
constexpr std::string_view kNoFuel = "Sem combustível";
constexpr std::string_view kSuspension = "Suspensão";
// Repeats keys that are bound elsewhere: the pedals' keys in the Pedal calls below, the gear and
// gearbox keys in DrivingCarCanvas. Changing a binding means changing this line too.
constexpr std::string_view kHint = "W/S acelerar e frear · A/D volante · Espaço freio de mão · E/Q marchas · M câmbio";
}  // namespace text

// Anchored to the bottom right corner, so x is negative to move inwards and y is positive to move
// up. The keys press the same button as a finger does, and ReadControls needs to look only at the
// button.
HoldButton& Pedal(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 position, eng::Vec2 size,
                  eng::Rgba color, std::initializer_list<eng::Key> keys) {
  return driving_panel::HoldPanelButton(parent, std::move(name), label, {1, 0}, position, size, color, keys, 30);
}

}  // namespace

// Builds the whole screen once, wires each control to the panel and returns the panel. The screen
// stays hidden until it is shown through the canvas.
DrivingCarCanvas& BuildDrivingCarScreen(HudCanvas& canvas) {
  eng::GameObject& hud = canvas.GetGameObject();
  eng::RectTransform& rect = eng::ui::CreateElement(hud, std::string(kDrivingCarScreen));
  // Anchors at opposite corners with no extra size make the element as large as its parent.
  rect.SetAnchors({0, 0}, {1, 1});
  rect.SizeDelta = {0, 0};
  eng::GameObject& screen = rect.GetGameObject();
  screen.AddComponent<eng::Canvas>();
  // Hidden before the panel is added, because the panel's OnEnable looks for the player's car and
  // belongs to the moment the screen is shown.
  screen.SetActive(false);
  DrivingCarCanvas& panel = screen.AddComponent<DrivingCarCanvas>();

  // Pedals.
  panel.throttle = &Pedal(screen, "Acelerador", text::kThrottle, {-150, 230}, {200, 330}, kThrottle,
                          {eng::Key::W, eng::Key::UpArrow});
  // The brake's position is 230 left of the throttle's and both are 200 wide, which leaves a gap
  // of 30.
  panel.brake = &Pedal(screen, "Freio", text::kBrake, {-380, 170}, {200, 210}, kBrake, {eng::Key::S, eng::Key::DownArrow});
  panel.handbrake = &Pedal(screen, "FreioDeMao", text::kHandbrake, {-380, 360}, {200, 110}, kPanel, {eng::Key::Space});

  // Steering: a slider that springs back to the middle, or the stick.
  eng::Slider& wheel = eng::ui::CreateSlider(screen, "Volante", -1, 1);
  eng::RectOf(wheel.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {390, 150}, {620, 110});
  wheel.SetValueWithoutNotify(0);
  eng::Ref<eng::Slider> wheelRef(&wheel);
  // Letting go straightens the wheels. The slider is captured as a reference that can be tested,
  // so a release after it is destroyed does nothing.
  wheel.OnPointerReleased.Add([wheelRef] {
    if (eng::Slider* s = wheelRef.Get()) s->SetValue(0);
  });
  panel.slider = &wheel;
  eng::Joystick& stick = eng::ui::CreateJoystick(screen, "Joystick");
  eng::RectOf(stick.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {250, 250}, {320, 320});
  if (auto* img = stick.GetComponent<eng::Image>()) img->Color = {1, 1, 1, 0.28f};
  // The slider is the starting choice; ChangeControls shows the one the player's options ask for
  // when the screen is enabled.
  stick.GetGameObject().SetActive(false);
  panel.joystick = &stick;

  // Gears (manual only).
  eng::RectTransform& gears = eng::ui::CreateElement(screen, "Marchas");
  // The group covers the whole screen, so the buttons in it can be placed from the screen's
  // corner, and hiding this one object hides both.
  gears.SetAnchors({0, 0}, {1, 1});
  gears.SizeDelta = {0, 0};
  eng::Button& up = PanelButton(gears.GetGameObject(), "MarchaAcima", "+", {1, 0}, {-175, 470}, {120, 120}, kPanel, 48);
  eng::Button& down = PanelButton(gears.GetGameObject(), "MarchaAbaixo", "-", {1, 0}, {-175, 600}, {120, 120}, kPanel, 48);
  // The handlers capture the panel by reference. That holds because the buttons live under the
  // screen that carries the panel; moving them elsewhere would need a weak reference.
  up.OnClick.Add([&panel] { panel.GearUp(); });
  down.OnClick.Add([&panel] { panel.GearDown(); });
  panel.gear = &gears.GetGameObject();

  // Speed, gear and revs.
  eng::Image& dial = eng::ui::CreateImage(screen, "Painel", kPanel, "builtin:rounded");
  eng::RectOf(dial.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 140}, {300, 170});
  // Pure decoration must not catch touches meant for the controls around it.
  dial.RaycastTarget = false;
  GetVelocityCar& readout = screen.AddComponent<GetVelocityCar>();
  panel.readout = &readout;
  // The speed and gear texts are handed to the readout, which rewrites them. The unit is a fixed
  // text, so nothing keeps a reference to it.
  readout.Speed = &Readout(screen, "Velocidade", "0", 72, {-30, 155}, {200, 90});
  Readout(screen, "Unidade", "km/h", 24, {-30, 95}, {200, 30});
  readout.Gear = &Readout(screen, "Marcha", "1", 56, {100, 150}, {80, 80});
  eng::Image& revs = eng::ui::CreateImage(screen, "Giro", {0.95f, 0.72f, 0.2f, 0.95f});
  eng::RectOf(revs.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 68}, {260, 10});
  // The fill amount shows only on an image of the Filled type; Update sets it to the share of the
  // maximum revs.
  revs.Type = eng::ImageType::Filled;
  revs.Method = eng::FillMethod::Horizontal;
  revs.SetFillAmount(0);
  revs.RaycastTarget = false;
  panel.rpmBar = &revs;

  // The car's buttons, a row along the top between the minimap and the room's buttons.
  const auto row = [&](const char* name, std::string_view label, int slot) -> eng::Button& {
    // Slots are 150 apart and buttons 140 wide, leaving a gap of 10. Slot 2 is at 510 + 150 * 2 =
    // 810. A new button needs a free slot number, since the lock already takes slot 6.
    return PanelButton(screen, name, label, {0, 1}, {510.0f + 150.0f * static_cast<float>(slot), -140}, {140, 76}, kPanel, 24);
  };
  row("SairDoVeiculo", text::kExit, 0).OnClick.Add([&panel] { panel.ExitVehicle(); });
  row("Motor", text::kEngine, 1).OnClick.Add([&panel] { panel.ToggleEngine(); });
  row("Farois", text::kLights, 2).OnClick.Add([&panel] { panel.ToggleHeadlights(); });
  row("Alerta", text::kHazard, 3).OnClick.Add([&panel] { panel.ToggleWarningLight(); });
  row("SetaEsquerda", text::kLeft, 4).OnClick.Add([&panel] { panel.ToggleLeftBlinker(); });
  row("SetaDireita", text::kRight, 5).OnClick.Add([&panel] { panel.ToggleRightBlinker(); });

  // The lock: its button opens the three options under it.
  LockVehicle& lock = screen.AddComponent<LockVehicle>();
  // The button is made with the name of state 2 as its text.
  eng::Button& lockButton = row("Trava", LockVehicle::StateName(2), 6);
  lock.img = Label(lockButton.GetGameObject(), 20);
  lockButton.OnClick.Add([&lock] { lock.Toggle(); });
  // One button per lock state, in a column under slot 6: x is 1410 and y is -230, -310 and -390.
  // The index in lock.objs is the state that the button sets, so the two must stay in step. The
  // loop variable is captured by value, or the three clicks would not keep their own number.
  for (int s = 0; s < 3; ++s) {
    eng::Button& option = PanelButton(screen, "Trava" + std::to_string(s), LockVehicle::StateName(s), {0, 1},
                                      {510.0f + 150.0f * 6, -230.0f - 80.0f * static_cast<float>(s)}, {190, 70}, kPanel, 20);
    option.OnClick.Add([&lock, s] { lock.SetLockState(s); });
    option.GetGameObject().SetActive(false);
    lock.objs[static_cast<std::size_t>(s)] = &option.GetGameObject();
  }

  // Suspension, on the right between the pedals and the phone's button (the room's screens
  // keep the top right corner).
  eng::Slider& suspension = eng::ui::CreateSlider(screen, "Suspensao", 0, 1);
  suspension.Direction = eng::SliderDirection::BottomToTop;
  // The slider is centred on 530 and 220 high, so it ends at 640. The label, centred on 660 and 30
  // high, starts at 645, just above it.
  eng::RectOf(suspension.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-60, 530}, {50, 220});
  // A drag goes to SetSuspension, which checks the owner and the range before anything is written.
  suspension.OnValueChanged.Add([&panel](float v) { panel.SetSuspension(v); });
  panel.suspensionSlider = &suspension;
  eng::Text& suspensionLabel = eng::ui::CreateText(screen, "SuspensaoTexto", text::kSuspension, 22, kLight);
  eng::RectOf(suspensionLabel.GetGameObject()).Place({1, 0}, {0.5f, 0.5f}, {-60, 660}, {120, 30});
  suspensionLabel.Alignment = eng::TextAnchor::MiddleCenter;
  suspensionLabel.RaycastTarget = false;

  // The vehicle's own options (siren, radio), a row over the steering on the left, clear of
  // the passive-mode and respawn buttons under the minimap.
  eng::RectTransform& optionRow = eng::ui::CreateElement(screen, "Opcoes");
  optionRow.Place({0, 0}, {0, 0}, {220, 430}, {600, 90});
  panel.optionContent = &optionRow.GetGameObject();
  // MakeOptionButtons calls this once per option, and the place follows from the number of
  // children already in the row: 60, 190, 320 and so on, with buttons 120 wide.
  panel.optionTemplate = [](eng::GameObject& parent, const std::string& label, const std::string& icon) -> eng::GameObject& {
    // Counted before the button is created, since the new button becomes a child of the row
    // itself.
    const int index = parent.GetTransform().ChildCount();
    eng::Button& b = PanelButton(parent, "Opcao", label, {0, 0.5f}, {60.0f + 130.0f * static_cast<float>(index), 0},
                                 {120, 80}, kPanel, 22);
    // An option without an icon keeps the button's usual image.
    if (!icon.empty())
      if (auto* img = b.GetComponent<eng::Image>()) img->Sprite = icon;
    return b.GetGameObject();
  };

  // Warnings and the key hint.
  eng::Image& fuel = eng::ui::CreateImage(screen, "SemCombustivel", kWarning, "builtin:rounded");
  eng::RectOf(fuel.GetGameObject()).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -250}, {420, 64});
  fuel.RaycastTarget = false;
  eng::Text& fuelText = eng::ui::CreateText(fuel.GetGameObject(), "Texto", text::kNoFuel, 32, kLight);
  eng::RectTransform& fuelRect = eng::RectOf(fuelText.GetGameObject());
  // The text fills the warning's box, so centring the text centres it in the box whatever size the
  // box has.
  fuelRect.SetAnchors({0, 0}, {1, 1});
  fuelRect.SizeDelta = {0, 0};
  fuelText.Alignment = eng::TextAnchor::MiddleCenter;
  // Starts hidden; Update shows it while the car's fuel is exactly 0.
  fuel.GetGameObject().SetActive(false);
  panel.noFuel = &fuel.GetGameObject();
  eng::Text& hint = eng::ui::CreateText(screen, "DicaDirecao", text::kHint, 22, kLight);
  eng::RectOf(hint.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 25}, {1200, 30});
  hint.Alignment = eng::TextAnchor::MiddleCenter;
  hint.RaycastTarget = false;
  // Registered under the same name as the screen's object, which is the key other code must use to
  // find it.
  canvas.screens[std::string(kDrivingCarScreen)] = &screen;
  return panel;
}

}  // namespace game
