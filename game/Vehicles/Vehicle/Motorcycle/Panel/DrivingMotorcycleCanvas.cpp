/*
 * Runs the on-screen controls and readouts for the motorcycle the local player is sitting on, and
 * builds that screen's layout. Enabling the panel subscribes it to the control options and
 * attaches it to the bike; each Update then re-attaches if the bike has changed, gathers keys and
 * touch widgets into the input fields, and refreshes readouts, trick buttons and camera. The
 * widget references are filled in by BuildDrivingMotorcycleScreen, and most uses check them first,
 * so a missing widget is skipped. Disabling undoes the subscription, the camera mode and the
 * steering.
 */
#include "game/Vehicles/Vehicle/Motorcycle/Panel/DrivingMotorcycleCanvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/Buttons/HoldButton.h"
#include "game/Canvas/HudCanvas.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Misc/CameraBrain.h"
#include "game/Vehicles/EletricSystem/VehicleEletricSystem.h"
#include "game/Vehicles/Vehicle/DrivingPanelParts.h"
#include "game/Vehicles/Engine/MotorcycleEngine.h"
#include "game/Vehicles/Vehicle/Motorcycle/Motorcycle.h"
#include "game/Vehicles/Vehicle/Motorcycle/Panel/InstrumentPanels.h"
#include "game/Vehicles/Vehicle/Motorcycle/TricksSystem/TricksController.h"
#include "game/Vehicles/Vehicle/Seats/Seat.h"

namespace game {

DrivingMotorcycleCanvas* DrivingMotorcycleCanvas::Instance = nullptr;

// Walks from the player to the entity, its seat and the seat's vehicle, giving null as soon as a
// link is missing. The cast also gives null for a vehicle of another kind, such as a car.
Motorcycle* DrivingMotorcycleCanvas::LocalMotorcycle() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  Seat* seat = e ? e->TargetSeat() : nullptr;
  return dynamic_cast<Motorcycle*>(seat ? seat->GetVehicle() : nullptr);
}

// Goes through the attached bike, not the local player's seat, so it finds nothing until Ride has
// set the controller. Seat 0 is the rider's.
TricksController* DrivingMotorcycleCanvas::Tricks() const {
  Motorcycle* m = controller.Get();
  Seat* rider = m && !m->seats.empty() ? m->seats[0].Get() : nullptr;
  return rider ? rider->GetComponent<TricksController>() : nullptr;
}

void DrivingMotorcycleCanvas::Awake() { Instance = this; }

void DrivingMotorcycleCanvas::OnDestroy() {
  // The test keeps a dying panel from clearing the pointer of a newer one that has already taken
  // its place.
  if (Instance == this) Instance = nullptr;
}

void DrivingMotorcycleCanvas::OnEnable() {
  Motorcycle* m = LocalMotorcycle();
  if (CameraBrain* camera = CameraBrain::Instance()) {
    camera->SetOffset({0, 0, 0});
    camera->SetDistanceOffset(0);
    camera->OnMotorcycle = true;
  }
  ControlOptions& o = ControlOptions::Of(GetRuntime());
  optionsListener_ = o.OnOptionsChanged.Add([this](const ControlOptionsRecord& r) { ChangeControls(r); });
  // The listener reports later changes only, so the current options are applied once by hand.
  ChangeControls(o.Options());
  // The player may not be seated yet. Update attaches the bike once it appears.
  if (!m) return;
  const bool clutchShown = !m->willRemoveCluth;
  if (clutch) clutch->GetGameObject().SetActive(clutchShown);
  if (eng::GameObject* t = manobras.Get()) t->SetActive(clutchShown);
  // Ride comes first because the trick buttons are read from the bike it attaches.
  Ride(m);
  MakeTrickButtons();
}

void DrivingMotorcycleCanvas::OnDisable() {
  // The listener captures this panel, so it must be removed here; otherwise an option change would
  // reach a disabled panel, and each enabling would add another listener.
  ControlOptions::Of(GetRuntime()).OnOptionsChanged.Remove(optionsListener_);
  optionsListener_ = 0;
  if (CameraBrain* camera = CameraBrain::Instance()) camera->OnMotorcycle = false;
  ClearTrickButtons();
  // Steering and slider are centred so that the next ride does not begin with the bars still
  // turned.
  steeringInput = 0;
  if (eng::Slider* s = slider.Get()) s->SetValueWithoutNotify(0);
  MotorcycleDrivingControls::OnDisable();
}

void DrivingMotorcycleCanvas::ClearTrickButtons() {
  for (auto& t : tricks)
    if (eng::GameObject* go = t.Get()) GetRuntime().Destroy(go);
  tricks.clear();
}

void DrivingMotorcycleCanvas::MakeTrickButtons() {
  // Clearing first makes the call repeatable: changing bikes replaces the buttons instead of
  // adding a second row.
  ClearTrickButtons();
  eng::GameObject* parent = trickContent.Get();
  if (!parent || !trickTemplate) return;
  const auto add = [&](const std::string& label, int index) {
    eng::GameObject& b = trickTemplate(*parent, label, index);
    // The index is captured by value, as the click comes long after this function has returned.
    if (auto* button = b.GetComponent<eng::Button>()) button->OnClick.Add([this, index] { SetTrick(index); });
    tricks.emplace_back(&b);
  };
  // The "none" button goes first, so trick i sits at position i + 1 in the list. Update relies on
  // this shift when it colours the buttons.
  add("Nenhuma", -1);
  if (const TricksController* t = Tricks())
    for (std::size_t i = 0; i < t->tricks.size(); ++i) add(t->tricks[i].label, static_cast<int>(i));
}

void DrivingMotorcycleCanvas::SetTrick(int index) {
  if (TricksController* t = Tricks()) t->SetTrick(index);
}

void DrivingMotorcycleCanvas::ChangeControls(const ControlOptionsRecord& o) {
  transmission = o.transmissionMode;
  if (eng::GameObject* g = gear.Get()) g->SetActive(o.transmissionMode == TransmissionMode::Manual);
  // Joystick and slider exclude each other. The wheelie button goes with the slider, since in
  // joystick mode ReadControls supplies the stick's vertical axis.
  const bool stick = o.controllerMode == ControllerMode::Joystick;
  if (eng::Joystick* j = joystick.Get()) j->GetGameObject().SetActive(stick);
  if (eng::Slider* s = slider.Get()) s->GetGameObject().SetActive(!stick);
  if (HoldButton* w = wheelie.Get()) w->GetGameObject().SetActive(!stick);
}

void DrivingMotorcycleCanvas::ReadControls() {
  const eng::Input& input = eng::Input::Of(GetRuntime());
  // A hidden or disabled button counts as released, so a button that was hidden while held cannot
  // leave its control stuck on.
  const auto held = [](const eng::Ref<HoldButton>& b) { return b && b->IsActiveAndEnabled() ? b->pressed() : 0.0f; };
  throttleButton = held(throttle);
  brakeButton = held(brake);
  handbrakeButton = held(handbrake);
  wheelieButton = held(wheelie);
  clutchButton = held(clutch);
  wheelieKey = input.GetKey(wheelieHoldKey);
  float steer = input.GetAxis("Horizontal");
  // Reset on each read, or the last stick position would linger after switching to the slider.
  joystickVertical = 0;
  if (eng::Slider* s = slider.Get(); s && s->IsActiveAndEnabled()) steer += s->Value();
  if (eng::Joystick* j = joystick.Get(); j && j->IsActiveAndEnabled()) {
    steer += j->Direction().x;
    joystickVertical = j->Direction().y;
  }
  // Keyboard, slider and stick add up before clamping: a full right key of 1 with the slider at
  // 0.5 still gives 1, while opposite inputs cancel.
  steeringInput = std::clamp(steer, -1.0f, 1.0f);
  if (input.GetKeyDown(gearUpKey)) GearUp();
  if (input.GetKeyDown(gearDownKey)) GearDown();
  if (input.GetKeyDown(lightsKey)) ToggleHeadlights();
  if (input.GetKeyDown(exitKey)) ExitVehicle();
  // Digit 0 selects -1, no trick, and digits 1 to 4 select tricks 0 to 3. The arithmetic needs the
  // digit keys to have consecutive values.
  for (int k = 0; k <= 4; ++k)
    if (input.GetKeyDown(static_cast<eng::Key>(static_cast<int>(eng::Key::Alpha0) + k))) SetTrick(k - 1);
  if (input.GetKeyDown(transmissionKey)) {
    ControlOptions& o = ControlOptions::Of(GetRuntime());
    // The change goes to the shared options, not straight to this panel's field. ChangeControls
    // then updates the field and the gear buttons together when the options report the change.
    o.SetTransmission(o.Options().transmissionMode == TransmissionMode::Manual ? TransmissionMode::Automatic
                                                                                 : TransmissionMode::Manual);
  }
}

void DrivingMotorcycleCanvas::Update() {
  Motorcycle* local = LocalMotorcycle();
  // Catches a bike that appears after the panel was enabled, or a switch to another one, and
  // rebuilds the buttons for that bike's tricks.
  if (local && local != controller.Get()) {
    Ride(local);
    MakeTrickButtons();
  }
  ReadControls();
  Motorcycle* m = controller.Get();
  // Having left the seat, the player may still have an old bike in the controller; the test on
  // local stops the readouts from following it.
  if (!m || !local) return;
  const bool wheelieNow = m->onWheelie;
  // The exit button is hidden during a wheelie. Comparing first means SetActive is called only on
  // a change, not each frame.
  if (eng::GameObject* exit = ExitMotorcycle.Get(); exit && exit->ActiveSelf() == wheelieNow) exit->SetActive(!wheelieNow);
  const float fuel = m->NV_FuelAmount.Value();
  if (eng::GameObject* warning = noFuel.Get(); warning && warning->ActiveSelf() != (fuel == 0)) warning->SetActive(fuel == 0);
  if (eng::Text* t = speedText.Get()) {
    const eng::Rigidbody* b = m->body.Get();
    // The body's velocity includes vertical movement; without a body the absolute value of Speed
    // stands in. The factor 3.6 turns m/s into km/h, so 10 m/s reads 36.
    const float kmh = (b ? b->Velocity().Magnitude() : std::fabs(m->Speed())) * 3.6f;
    const Engine* e = m->engine.Get();
    // Gears count from 0 inside and from 1 on screen: 36 km/h in second gear reads "36(2)".
    t->SetText(fmt::format("{:.0f}({})", kmh, e ? e->currentGear + 1 : 1));
  }
  // The fuel amount is a fraction of the tank, so 0.5 reads 50%.
  if (eng::Text* t = fuelText.Get()) t->SetText(fmt::format("Tanque {:.0f}%", fuel * 100));
  // The chosen trick's button stands out (button i is trick i - 1).
  if (const TricksController* t = Tricks())
    for (std::size_t i = 0; i < tricks.size(); ++i)
      if (eng::GameObject* b = tricks[i].Get())
        if (auto* img = b->GetComponent<eng::Image>()) {
          // Position 0 compares as -1 and so lights up when no trick is chosen. A chosen trick is
          // blue, and turns orange while it is being performed.
          const bool chosen = static_cast<int>(i) - 1 == t->NV_CurrentTrick.Value();
          const bool showing = chosen && t->NV_TrickHappening.Value();
          img->Color = showing ? eng::Rgba{0.85f, 0.55f, 0.12f, 0.95f}
                       : chosen ? eng::Rgba{0.2f, 0.45f, 0.8f, 0.9f}
                                : eng::Rgba{0.12f, 0.14f, 0.2f, 0.78f};
        }
  if (CameraBrain* camera = CameraBrain::Instance()) {
    const eng::Vec3 f = m->forward();
    // The heading is measured around the vertical axis from world forward, with a sign, so left
    // and right turns give different yaws.
    const float yaw = eng::Vec3::SignedAngle(eng::Vec3::Forward(), f, eng::Vec3::Up());
    // In a wheelie the view swings 45 degrees off the bike's heading and the first angle drops
    // from 15 to -5, showing the raised bike from the side.
    camera->ChaseToward(wheelieNow ? -5.0f : 15.0f, yaw + (wheelieNow ? 45.0f : 0.0f));
  }
}

void DrivingMotorcycleCanvas::ToggleHeadlights() {
  if (Motorcycle* m = controller.Get())
    if (VehicleEletricSystem* e = m->vehicleEletricSystem.Get()) e->ToggleHeadlights();
}

void DrivingMotorcycleCanvas::ExitVehicle() {
  Player* p = Player::Owner();
  // Leaving is requested through the entity's event, so this panel changes neither seat nor bike
  // itself.
  if (EntityController* e = p ? p->EntityController() : nullptr) e->ExitSeat.Raise();
}

// ---- The layout (1920 x 1080 reference) -----------------------------------------------------------

namespace {

using driving_panel::kBrake;
using driving_panel::kLight;
using driving_panel::kPanel;
using driving_panel::kThrottle;
using driving_panel::kWarning;
using driving_panel::PanelButton;
using driving_panel::Readout;
const eng::Rgba kWheelie{0.85f, 0.55f, 0.12f, 0.88f};

HoldButton& Hold(eng::GameObject& parent, std::string name, std::string_view label, eng::Vec2 anchor, eng::Vec2 position,
                 eng::Vec2 size, eng::Rgba color, std::initializer_list<eng::Key> keys) {
  return driving_panel::HoldPanelButton(parent, std::move(name), label, anchor, position, size, color, keys, 26);
}

}  // namespace

// Builds the screen once under the HUD, wires each widget into the panel and returns the panel.
// Positions are offsets from an anchor corner, with y upwards: {-150, 230} from anchor {1, 0} is
// 150 left of and 230 above the bottom right corner.
DrivingMotorcycleCanvas& BuildDrivingMotorcycleScreen(HudCanvas& canvas) {
  eng::GameObject& hud = canvas.GetGameObject();
  eng::RectTransform& rect = eng::ui::CreateElement(hud, std::string(kDrivingMotorcycleScreen));
  rect.SetAnchors({0, 0}, {1, 1});
  rect.SizeDelta = {0, 0};
  eng::GameObject& screen = rect.GetGameObject();
  screen.AddComponent<eng::Canvas>();
  // Switched off before the panel is added, so that OnEnable does not run while the widgets below
  // are still unset.
  screen.SetActive(false);
  DrivingMotorcycleCanvas& panel = screen.AddComponent<DrivingMotorcycleCanvas>();

  panel.throttle = &Hold(screen, "Acelerador", "Acelerar", {1, 0}, {-150, 230}, {200, 330}, kThrottle,
                         {eng::Key::W, eng::Key::UpArrow});
  panel.brake = &Hold(screen, "Freio", "Freio traseiro", {1, 0}, {-380, 170}, {200, 210}, kBrake,
                      {eng::Key::S, eng::Key::DownArrow});
  panel.handbrake = &Hold(screen, "FreioDianteiro", "Freio dianteiro", {1, 0}, {-380, 360}, {200, 110}, kPanel,
                          {eng::Key::Space});
  panel.wheelie = &Hold(screen, "Empinar", "Empinar", {1, 0}, {-150, 480}, {200, 120}, kWheelie, {});
  panel.clutch = &Hold(screen, "Embreagem", "Embreagem", {1, 0}, {-380, 500}, {200, 100}, kPanel, {eng::Key::X});

  eng::Slider& bars = eng::ui::CreateSlider(screen, "Guidao", -1, 1);
  eng::RectOf(bars.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {390, 150}, {620, 110});
  bars.SetValueWithoutNotify(0);
  eng::Ref<eng::Slider> barsRef(&bars);
  // Makes the bars spring back to the centre on release. The lambda holds a checked reference,
  // which reads as null should the slider be destroyed.
  bars.OnPointerReleased.Add([barsRef] {
    if (eng::Slider* s = barsRef.Get()) s->SetValue(0);
  });
  panel.slider = &bars;
  eng::Joystick& stick = eng::ui::CreateJoystick(screen, "Joystick");
  eng::RectOf(stick.GetGameObject()).Place({0, 0}, {0.5f, 0.5f}, {250, 250}, {320, 320});
  if (auto* img = stick.GetComponent<eng::Image>()) img->Color = {1, 1, 1, 0.28f};
  // The slider is the one shown at first; ChangeControls picks between the two when the panel is
  // enabled.
  stick.GetGameObject().SetActive(false);
  panel.joystick = &stick;

  // Both gear buttons hang from one full-size container, so manual and automatic mode can switch
  // them with a single SetActive.
  eng::RectTransform& gears = eng::ui::CreateElement(screen, "Marchas");
  gears.SetAnchors({0, 0}, {1, 1});
  gears.SizeDelta = {0, 0};
  PanelButton(gears.GetGameObject(), "MarchaAcima", "+", {1, 0}, {-560, 230}, {110, 110}, kPanel, 48)
      .OnClick.Add([&panel] { panel.GearUp(); });
  PanelButton(gears.GetGameObject(), "MarchaAbaixo", "-", {1, 0}, {-560, 110}, {110, 110}, kPanel, 48)
      .OnClick.Add([&panel] { panel.GearDown(); });
  panel.gear = &gears.GetGameObject();

  eng::Image& dial = eng::ui::CreateImage(screen, "Painel", kPanel, "builtin:rounded");
  eng::RectOf(dial.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 140}, {300, 170});
  // The dial is decoration; without this it would take touches meant for what lies behind it.
  dial.RaycastTarget = false;
  panel.speedText = &Readout(screen, "Velocidade", "0(1)", 64, {0, 165}, {280, 80});
  Readout(screen, "Unidade", "km/h (marcha)", 22, {0, 110}, {280, 30});
  panel.fuelText = &Readout(screen, "Tanque", "Tanque 100%", 22, {-20, 78}, {240, 30});
  // The fuel needle beside it: right full, left empty.
  eng::Image& gaugeFace = eng::ui::CreateImage(screen, "Combustivel", {0.2f, 0.22f, 0.28f, 0.9f}, "builtin:rounded");
  eng::RectOf(gaugeFace.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {115, 82}, {40, 40});
  gaugeFace.RaycastTarget = false;
  eng::Image& needle = eng::ui::CreateImage(gaugeFace.GetGameObject(), "Ponteiro", {0.95f, 0.72f, 0.2f, 1});
  // The pivot {0.5, 0} is the needle's lower end, so it swings about its foot in the middle of the
  // gauge.
  eng::RectOf(needle.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {4, 18});
  needle.RaycastTarget = false;
  FuelGauge& gauge = screen.AddComponent<FuelGauge>();
  gauge.indicator = &needle.GetTransform();
  // Measured from upright, +90 lays the needle to the left for empty and -90 to the right for
  // full.
  gauge.MinRotation = 90;
  gauge.MaxRotation = -90;

  const auto row = [&](const char* name, std::string_view label, int slot) -> eng::Button& {
    // Slots are 150 apart and the buttons 140 wide, leaving a gap of 10: slot 0 is at x = 510 and
    // slot 1 at 660.
    return PanelButton(screen, name, label, {0, 1}, {510.0f + 150.0f * static_cast<float>(slot), -140}, {140, 76}, kPanel, 24);
  };
  eng::Button& exit = row("SairDaMoto", "Sair", 0);
  exit.OnClick.Add([&panel] { panel.ExitVehicle(); });
  panel.ExitMotorcycle = &exit.GetGameObject();
  row("Farois", "Faróis", 1).OnClick.Add([&panel] { panel.ToggleHeadlights(); });

  // The tricks, along the top row after the bike's own buttons (the left side holds the
  // camera, chat and combat buttons).
  eng::RectTransform& list = eng::ui::CreateElement(screen, "Manobras");
  list.SetAnchors({0, 0}, {1, 1});
  list.SizeDelta = {0, 0};
  panel.manobras = &list.GetGameObject();
  panel.trickContent = &list.GetGameObject();
  panel.trickTemplate = [](eng::GameObject& parent, const std::string& label, int index) -> eng::GameObject& {
    // Tricks continue the same row from slot 2: index -1 lands at x = 810 and index 0 at 960. The
    // label shows index + 1, which is the digit key that selects the trick.
    eng::Button& b = PanelButton(parent, "Manobra", fmt::format("{} {}", index + 1, label), {0, 1},
                                 {510.0f + 150.0f * static_cast<float>(index + 3), -140}, {140, 76}, kPanel, 20);
    return b.GetGameObject();
  };

  eng::Image& fuel = eng::ui::CreateImage(screen, "SemCombustivel", kWarning, "builtin:rounded");
  eng::RectOf(fuel.GetGameObject()).Place({0.5f, 1}, {0.5f, 0.5f}, {0, -250}, {420, 64});
  fuel.RaycastTarget = false;
  eng::Text& fuelWarning = eng::ui::CreateText(fuel.GetGameObject(), "Texto", "Sem combustível", 32, kLight);
  eng::RectTransform& fuelRect = eng::RectOf(fuelWarning.GetGameObject());
  fuelRect.SetAnchors({0, 0}, {1, 1});
  fuelRect.SizeDelta = {0, 0};
  fuelWarning.Alignment = eng::TextAnchor::MiddleCenter;
  // Hidden until Update finds the tank at exactly 0.
  fuel.GetGameObject().SetActive(false);
  panel.noFuel = &fuel.GetGameObject();
  eng::Text& hint = eng::ui::CreateText(
      screen, "DicaDirecao",
      "W acelerar · S/Espaço freios · Shift empinar · A/D guidão · X embreagem · 0-4 manobras · F descer", 22, kLight);
  eng::RectOf(hint.GetGameObject()).Place({0.5f, 0}, {0.5f, 0.5f}, {0, 25}, {1300, 30});
  hint.Alignment = eng::TextAnchor::MiddleCenter;
  hint.RaycastTarget = false;
  // Registers the screen under its name so that the HUD can find it. The map holds a plain
  // pointer, so the entry is valid only while the screen exists.
  canvas.screens[std::string(kDrivingMotorcycleScreen)] = &screen;
  return panel;
}

}  // namespace game
