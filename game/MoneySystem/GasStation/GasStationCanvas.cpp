/*
 * Runs the refuelling screen and builds it together with its pumps. A pump reports presence to
 * SetAtPump(), which shows the entrance button; that button calls Open(), and while the screen is
 * up Update() refreshes the figures or closes it. FillTank() takes the money first and then asks
 * the vehicle's server call for fuel. Fuel and slider are both shares of the tank from 0 to 1,
 * turned into litres only for the price and the text. The canvas is found through a per-runtime
 * slot.
 */
#include "game/MoneySystem/GasStation/GasStationCanvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/ui/UiFactory.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/ServicePlace.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

struct Tag {};
// The tag gives this reference its own per-runtime slot, apart from other uses of the same type.
eng::Ref<GasStationCanvas>& Slot() { return eng::PerRuntime<eng::Ref<GasStationCanvas>, Tag>(); }

// The state as a plain number, or -1 when the player, its entity or its state machine is missing.
int LocalState() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  const HumanStateMachineBase* sm = e ? e->HumanStateMachine() : nullptr;
  return sm ? static_cast<int>(sm->CurrentState()) : -1;
}

std::string TwoDecimals(float value) {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  // Without a device the Brazilian format is used, so the figures can still be drawn.
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(value, "0.00", culture);
}

}  // namespace

GasStationCanvas* GasStationCanvas::Instance() { return Slot().Get(); }

void GasStationCanvas::OnDestroy() {
  // A canvas built later may already hold the slot, and must not be removed by the old one.
  if (Slot().Get() == this) Slot() = nullptr;
}

Vehicle* GasStationCanvas::Target() const { return ServicePlace::DrivenVehicle(); }

float GasStationCanvas::Cost() const {
  const Vehicle* v = Target();
  const eng::Slider* slider = fuelSlider.Get();
  if (!v || !slider) return 0;
  const float fuel = std::clamp(v->NV_FuelAmount.Value(), 0.0f, 1.0f);
  // With fuel at 0.25, the slider at 0.75 and a 50 litre tank, the price is 6.7 x 0.5 x 50 = 335 x
  // 0.5 = 167.50. A slider below the fuel level costs 0, never a negative amount.
  return costPerLiter * std::max(0.0f, slider->Value() - fuel) * v->FuelCapacity();
}

bool GasStationCanvas::FillTank() {
  Vehicle* v = Target();
  eng::Slider* slider = fuelSlider.Get();
  if (!v || !slider || !v->IsSpawned()) return false;
  const float add = slider->Value() - std::clamp(v->NV_FuelAmount.Value(), 0.0f, 1.0f);
  // Written as a negation so that a NaN difference is refused as well.
  if (!(add > 0)) return false;
  // The payment comes before the fuel: when it is refused, no server call is made.
  if (!MoneyController::RemoveMoney(Pix{std::string(kGasStationPixSender), Cost()})) return false;
  // The call gets the missing share of the tank, not litres.
  v->AddFuelServerRpc(add);
  return true;
}

bool GasStationCanvas::FillTankForFree() {
  Vehicle* v = Target();
  if (!v || !v->IsSpawned()) return false;
  // Sends a whole tank's share whatever the level, so the amount is at least what is missing.
  v->AddFuelServerRpc(1.0f);
  return true;
}

void GasStationCanvas::SetAtPump(bool present) {
  // Set before Close(), which reads it to decide whether the entrance comes back.
  atPump_ = present;
  // The entrance stays hidden while the screen is open, even if a pump reports presence again.
  if (entrance) entrance->SetActive(present && !(screen && screen->ActiveSelf()));
  if (!present) Close();
}

void GasStationCanvas::Open() {
  if (!screen || !Target()) return;
  screen->SetActive(true);
  if (entrance) entrance->SetActive(false);
  if (freeButton) freeButton->SetActive(ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode);
  // Must be recorded before the slider is set: a change of value runs Update(), which closes the
  // screen if the state differs from this one.
  openedState_ = LocalState();
  if (eng::Slider* s = fuelSlider.Get()) s->SetValue(1);
  // Called directly as well, because a slider already at 1 may report no change.
  Refresh();
}

void GasStationCanvas::Close() {
  if (screen && screen->ActiveSelf()) screen->SetActive(false);
  // Runs even if the screen was already closed, so the entrance always ends up matching the pump's
  // last report.
  if (entrance) entrance->SetActive(atPump_);
}

void GasStationCanvas::Update() {
  if (!screen || !screen->ActiveSelf()) return;
  // Open only while the player drives the vehicle, and until the human state changes.
  if (!Target() || LocalState() != openedState_) {
    Close();
    return;
  }
  Refresh();
}

// The slider's own callback reaches this through Update(), so raising the slider to the fuel level
// must not notify, or it would call itself again.
void GasStationCanvas::Refresh() {
  const Vehicle* v = Target();
  eng::Slider* slider = fuelSlider.Get();
  if (!v || !slider) return;
  const float fuel = std::clamp(v->NV_FuelAmount.Value(), 0.0f, 1.0f);
  // The chosen level never stays below what the tank holds.
  if (slider->Value() < fuel) slider->SetValueWithoutNotify(fuel);
  if (eng::Text* t = cost.Get()) t->SetText("R$ " + TwoDecimals(Cost()));
  if (eng::Text* t = tank.Get())
    t->SetText("Tanque: " + TwoDecimals(fuel * v->FuelCapacity()) + " L de " + TwoDecimals(v->FuelCapacity()) +
               " L, até " + TwoDecimals(slider->Value() * v->FuelCapacity()) + " L");
}

GasStationCanvas& BuildGasStation(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn, bool screens) {
  std::vector<CityPose> bays;
  // A gas station lot supplies one pump position per service point; without a city or such a lot a
  // single pump is placed 55 units along z from `spawn`.
  if (const CityLot* lot = city ? city->FindLot(CityLotKind::GasStation) : nullptr)
    bays = lot->ServicePoints;
  else
    bays.push_back(CityPose{spawn + eng::Vec3(0, 0, 55), 0});  // further up the garage's lane
  GasStationCanvas* out = nullptr;
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Posto", 26);
  eng::GameObject& root = canvas.GetGameObject();
  out = &root.AddComponent<GasStationCanvas>();
  Slot() = out;
  // The button and slider callbacks hold this Ref and test it, so they do nothing once the canvas
  // is gone.
  eng::Ref<GasStationCanvas> self(out);
  const eng::Rgba green{0.16f, 0.55f, 0.42f, 1}, grey{0.3f, 0.33f, 0.4f, 1};

  eng::Button& open = phone_ui::Button(root, "BotaoAbastecer", "Abastecer", {0, 0}, {230, 60}, green);
  eng::RectOf(open.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-300, -30}, {230, 60});
  open.OnClick.Add([self] {
    if (self) self->Open();
  });
  open.GetGameObject().SetActive(false);
  out->entrance = &open.GetGameObject();

  eng::GameObject& screen = phone_ui::Panel(root, "TelaPosto", {0.08f, 0.1f, 0.14f, 0.94f});
  eng::RectOf(screen).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {620, 360});
  phone_ui::Label(screen, "Titulo", "Posto de combustível", {0, 140}, {560, 50}, 32).Bold = true;
  out->tank = &phone_ui::Label(screen, "Tanque", "", {0, 85}, {580, 36}, 22);
  eng::Slider& slider = eng::ui::CreateSlider(screen, "Nivel", 0, 1);
  eng::RectOf(slider.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 30}, {480, 36});
  slider.OnValueChanged.Add([self](float) {
    if (self) self->Update();
  });
  out->fuelSlider = &slider;
  out->cost = &phone_ui::Label(screen, "Custo", "R$ 0,00", {0, -30}, {400, 50}, 36);
  out->cost->Bold = true;
  phone_ui::Button(screen, "Abastecer", "Abastecer", {-195, -120}, {180, 60}, green).OnClick.Add([self] {
    // The screen closes only after a successful fill; a refused payment leaves it open with the
    // chosen level.
    if (self && self->FillTank()) self->Close();
  });
  eng::Button& free = phone_ui::Button(screen, "EncherGratis", "Encher o tanque", {0, -120}, {180, 60}, green);
  free.OnClick.Add([self] {
    if (self && self->FillTankForFree()) self->Close();
  });
  out->freeButton = &free.GetGameObject();
  phone_ui::Button(screen, "Fechar", "Fechar", {195, -120}, {180, 60}, grey).OnClick.Add([self] {
    if (self) self->Close();
  });
  screen.SetActive(false);
  out->screen = &screen;

  // `screens` governs the pumps alone: the canvas is built either way, but without pumps nothing
  // here reports presence to show the entrance.
  if (screens)
    for (std::size_t i = 0; i < bays.size(); ++i)
      rt.Build("Bomba " + std::to_string(i), [&](eng::GameObject& go) {
        go.GetTransform().SetPosition(bays[i].Position);
        ServicePlace& place = go.AddComponent<ServicePlace>();
        place.access = ServiceAccess::Driving;
        place.radius = 3.0f;
        place.leaveRadius = 3.0f;
        place.onPresence = [](bool present) {
          // Looks the canvas up at each report instead of keeping a pointer, so a pump that
          // outlives it does no harm.
          if (GasStationCanvas* c = GasStationCanvas::Instance()) c->SetAtPump(present);
        };
      });
  return *out;
}

}  // namespace game
