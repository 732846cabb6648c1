/*
 * Drives three list screens (owned vehicles, vehicles for sale, models to spawn) and the buttons
 * that open them. Opening one closes the others, shows the screen and rebuilds its rows from the
 * controllers' current state. Row buttons call back into the controllers, and change events
 * rebuild a screen only while it is showing. Update decides each frame which entrance buttons are
 * visible and closes screens the player has walked or driven away from. BuildGarageCanvas creates
 * the whole tree once, hidden, and stores references to it in the component.
 */
#include "game/GarageSystem/Canvas/GarageCanvas.h"

#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/GarageSystem/GarageController.h"
#include "game/GarageSystem/ModMenu/ModMenuController.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/CarDealer/Concessionaria.h"
#include "game/Roleplaying/ServicePlace.h"

namespace game {
namespace {

// Keys the per-runtime slot below, so it stays apart from other values of the same type kept per
// runtime.
struct Tag {};
// One slot for each runtime, so several runtimes in one process each find their own canvas through
// Instance().
eng::Ref<GarageCanvas>& Slot() { return eng::PerRuntime<eng::Ref<GarageCanvas>, Tag>(); }

const eng::Rgba kBack{0.08f, 0.1f, 0.14f, 0.94f};
const eng::Rgba kRow{1, 1, 1, 0.1f};
const eng::Rgba kGreen{0.16f, 0.55f, 0.42f, 1};
const eng::Rgba kBlue{0.2f, 0.4f, 0.7f, 1};
const eng::Rgba kGrey{0.3f, 0.33f, 0.4f, 1};
const eng::Rgba kRed{0.62f, 0.2f, 0.2f, 1};

// Empties a list before it is refilled; a null list is ignored.
void ClearChildren(eng::GameObject* list) {
  if (!list) return;
  eng::Transform& t = list->GetTransform();
  // Runs from the last child to the first because detaching a child shortens the list. Counting up
  // over three rows would detach row 0, then skip the one that slid into its place.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    child.SetActive(false);
    // Detached at once, so the new rows share the list with none of the old ones, whenever Destroy
    // takes effect.
    child.GetTransform().SetParent(nullptr);
    list->GetRuntime().Destroy(&child);
  }
}

// The caller sets only the height. The background ignores raycasts, so it does not take pointer
// hits meant for other elements.
eng::GameObject& Row(eng::GameObject& list, std::string name, float height) {
  eng::GameObject& row = eng::ui::CreateElement(list, std::move(name)).GetGameObject();
  eng::RectOf(row).SizeDelta = {0, height};
  eng::Image& back = row.AddComponent<eng::Image>();
  back.Sprite = "builtin:rounded";
  back.Color = kRow;
  back.RaycastTarget = false;
  return row;
}

// `left` runs from the row's left edge to the label's left edge, as anchor and pivot are both on
// the left. The offer row relies on this to avoid overlap: 16 + 250 = 266, then 270 + 70 = 340,
// then 345.
eng::Text& RowLabel(eng::GameObject& row, std::string name, std::string_view text, float left, float width,
                    float size = 22) {
  eng::Text& t = eng::ui::CreateText(row, std::move(name), text, size, phone_ui::Ink());
  eng::RectOf(t.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {left, 0}, {width, 40});
  t.Alignment = eng::TextAnchor::MiddleLeft;
  t.RaycastTarget = false;
  return t;
}

// `right` is the gap between the row's right edge and the button's. The button is first made at
// the centre, then placed again against the right side.
eng::Button& RowButton(eng::GameObject& row, std::string name, std::string_view label, float right, eng::Rgba color) {
  eng::Button& b = phone_ui::Button(row, std::move(name), label, {0, 0}, {150, 46}, color);
  eng::RectOf(b.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-right, 0}, {150, 46});
  return b;
}

// A centred screen with a title, a list and a close button.
eng::GameObject& Screen(eng::GameObject& parent, std::string name, std::string_view title, eng::GameObject*& list,
                        GarageCanvas& canvas) {
  // `list` is an output: it receives the scroll view's content object, which is where rows must be
  // added, not the scroll view itself.
  eng::GameObject& screen = phone_ui::Panel(parent, std::move(name), kBack);
  eng::RectOf(screen).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {720, 520});
  eng::Text& t = phone_ui::Label(screen, "Titulo", title, {0, 225}, {600, 50}, 32);
  t.Bold = true;
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(screen, "Lista");
  // In a panel 520 high, 80 off the bottom puts the list's edge at -180, above the close button's
  // top at -195. 115 off the top puts it at 145, below the category buttons, which end at 160.
  eng::RectOf(scroll.GetGameObject()).Stretch(20, 80, 20, 115);
  if (eng::Image* back = scroll.GetComponent<eng::Image>()) back->Color = {1, 1, 1, 0.04f};
  list = &scroll.Content->GetGameObject();
  if (eng::LayoutGroup* layout = list->GetComponent<eng::LayoutGroup>()) layout->Spacing = 8;
  // Handlers hold a Ref, not a raw pointer, and test it first, since a click or event may arrive
  // after the canvas is gone.
  eng::Ref<GarageCanvas> self(&canvas);
  phone_ui::Button(screen, "Fechar", garage_text::kClose, {0, -222}, {200, 54}, kGrey).OnClick.Add([self] {
    if (self) self->CloseAll();
  });
  screen.SetActive(false);
  return screen;
}

}  // namespace

// An infinite amount returns a word before any number formatting. Without a current runtime or a
// device, the culture falls back to Brazilian Portuguese.
std::string CurrencyNoDecimals(float value) {
  if (std::isinf(value)) return "Ilimitado";
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(value, "C0", culture);
}

GarageCanvas* GarageCanvas::Instance() { return Slot().Get(); }

void GarageCanvas::Awake() {
  Slot() = this;
  eng::Ref<GarageCanvas> self(this);
  // A new balance changes both the balance text and which offers can be bought, so the whole list
  // is rebuilt. A hidden screen is skipped because ShowDealership rebuilds it on opening.
  moneyListener_ = MoneyController::OnMoneyUpdated().Add([self] {
    if (self && self->dealershipScreen && self->dealershipScreen->ActiveSelf()) self->RebuildDealership();
  });
}

void GarageCanvas::OnDestroy() {
  MoneyController::OnMoneyUpdated().Remove(moneyListener_);
  if (GarageController* g = GarageController::Instance()) g->OnGarageChanged.Remove(garageListener_);
  if (ModMenuController* m = modMenu.Get()) m->OnButtonsChanged.Remove(menuListener_);
  // Cleared only if the slot still points here, so a newer canvas that has taken it is kept.
  if (Slot().Get() == this) Slot() = nullptr;
}

void GarageCanvas::Update() {
  GarageController* garage = GarageController::Instance();
  // The controller may appear after this canvas, so attaching is tried every frame until one
  // exists. A listener id of 0 means not attached yet, which also prevents attaching twice.
  if (garage && !garageListener_) {
    eng::Ref<GarageCanvas> self(this);
    garageListener_ = garage->OnGarageChanged.Add([self] {
      if (self && self->garageScreen && self->garageScreen->ActiveSelf()) self->RebuildGarage();
    });
  }
  // modMenu is assigned after AddComponent has returned the canvas, so this subscription waits for
  // Update instead of Awake.
  if (ModMenuController* m = modMenu.Get(); m && !menuListener_) {
    eng::Ref<GarageCanvas> self(this);
    menuListener_ = m->OnButtonsChanged.Add([self] {
      if (self && self->spawnMenuScreen && self->spawnMenuScreen->ActiveSelf()) self->RebuildSpawnMenu();
    });
  }
  // Read before the key handling below, so a screen opened with V hides the entrance buttons from
  // the next frame. The confirmation panel needs no test, being a child of the dealership screen.
  const bool screenOpen = (garageScreen && garageScreen->ActiveSelf()) ||
                          (dealershipScreen && dealershipScreen->ActiveSelf()) ||
                          (spawnMenuScreen && spawnMenuScreen->ActiveSelf());
  // True only with no screen open. The V key below asks CharacterOnFoot again instead of using
  // this, or it could open the menu but not close it.
  const bool onFoot = ServicePlace::CharacterOnFoot() != nullptr && !screenOpen;
  const bool freeMode = ServerInstanceManager::CurrentConfig().GameMode != GameMode::RoleplayMode;
  if (spawnMenuButton) spawnMenuButton->SetActive(onFoot && freeMode);
  // V: the spawn menu on a keyboard.
  if (freeMode && ServicePlace::CharacterOnFoot() && !eng::UiWorld::Of(GetRuntime()).WantsTextInput() &&
      eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::V)) {
    if (spawnMenuScreen && spawnMenuScreen->ActiveSelf())
      CloseAll();
    else
      ShowSpawnMenu();
  }
  if (garageButton) garageButton->SetActive(onFoot && atCounter_);
  if (dealershipButton) dealershipButton->SetActive(onFoot && atCounter_);
  // A screen is open only while its player stands there on foot.
  if (!ServicePlace::CharacterOnFoot()) CloseAll();
  // Leaving the counter closes the two screens that belong to it; the spawn menu stays, as it
  // works anywhere on foot.
  if (!atCounter_) {
    if (garageScreen && garageScreen->ActiveSelf()) garageScreen->SetActive(false);
    if (dealershipScreen && dealershipScreen->ActiveSelf()) dealershipScreen->SetActive(false);
  }
}

// Only stores the flag; the next Update shows or hides the buttons and closes the counter's
// screens.
void GarageCanvas::SetAtCounter(bool present) { atCounter_ = present; }

void GarageCanvas::CloseAll() {
  // The confirmation panel keeps its own active flag when only its parent screen is hidden.
  // Clearing it here stops an old question from coming back when the dealership is opened again.
  for (eng::GameObject* s : {garageScreen.Get(), dealershipScreen.Get(), spawnMenuScreen.Get(), confirmPanel.Get()})
    if (s && s->ActiveSelf()) s->SetActive(false);
}

void GarageCanvas::ShowGarage() {
  CloseAll();
  if (!garageScreen) return;
  garageScreen->SetActive(true);
  RebuildGarage();
}

void GarageCanvas::RebuildGarage() {
  // Cleared before the checks below, so a missing controller or holder leaves an empty list, not
  // stale rows.
  ClearChildren(garageList.Get());
  GarageController* garage = GarageController::Instance();
  const VehicleHolder* holder = VehicleHolder::Instance();
  if (!garage || !holder || !garageList) return;
  if (eng::Text* hint = garageHint ? garageHint->GetComponent<eng::Text>() : nullptr)
    hint->SetText(garage->vehicles.vehicles.empty() ? garage_text::kNoVehicles : garage_text::kLimit);
  eng::Ref<GarageCanvas> self(this);
  for (std::size_t i = 0; i < garage->vehicles.vehicles.size(); ++i) {
    // The position in the owned list is the id passed to CanSpawn, Spawn, CanRemove and Remove.
    // The handlers copy it, so rows must be rebuilt when that list changes.
    const auto personal = static_cast<std::uint16_t>(i);
    const std::string& name = garage->vehicles.vehicles[i];
    eng::GameObject& row = Row(*garageList, "Veiculo " + std::to_string(i), 64);
    std::string title;
    // GetVehicleByName throws for an unknown name. The row then shows the error as its title and
    // still gets its buttons, and the remaining vehicles are listed as usual.
    try {
      const VehicleReference& entry = holder->GetVehicleByName(name);
      title = entry.marca + " " + entry.name;
    } catch (const std::exception& e) {
      title = e.what();  // "No vehicle found with name: ..."
    }
    RowLabel(row, "Nome", title, 16, 360);
    if (garage->CanSpawn(personal))
      RowButton(row, "Retirar", garage_text::kSpawn, 12, kGreen).OnClick.Add([self, personal] {
        if (!self) return;
        // garageIndex is read at the click, so a change made after the row was built still counts.
        if (GarageController* g = GarageController::Instance()) g->Spawn(personal, self->garageIndex);
        self->RebuildGarage();
      });
    // The offset 174 is 12 + 150 + 12: it clears the spawn button and leaves a gap of 12 when both
    // show. This handler does not redraw; that is left to the OnGarageChanged listener.
    if (garage->CanRemove(personal))
      RowButton(row, "Guardar", garage_text::kRemove, 174, kRed).OnClick.Add([personal] {
        if (GarageController* g = GarageController::Instance()) g->Remove(personal);
      });
  }
}

// The category is remembered so that later rebuilds, after a balance change or a purchase, show
// the same list. The category buttons also come through here, which drops an open confirmation.
void GarageCanvas::ShowDealership(VehicleKind list) {
  CloseAll();
  if (!dealershipScreen) return;
  dealershipList_ = list;
  dealershipScreen->SetActive(true);
  RebuildDealership();
}

void GarageCanvas::RebuildDealership() {
  ClearChildren(dealershipList.Get());
  const VehicleHolder* holder = VehicleHolder::Instance();
  if (!holder || !dealershipList) return;
  if (eng::Text* b = balance.Get()) b->SetText("Saldo: " + CurrencyNoDecimals(MoneyController::Money()));
  eng::Ref<GarageCanvas> self(this);
  for (const DealershipOffer& offer : DealershipOffers(*holder, dealershipList_)) {
    eng::GameObject& row = Row(*dealershipList, "Oferta " + offer.name, 64);
    RowLabel(row, "Nome", offer.title, 16, 250);
    RowLabel(row, "Ano", std::to_string(offer.year), 270, 70);
    RowLabel(row, "Preco", CurrencyNoDecimals(offer.price), 345, 170);
    // An exact match is enough: with a balance of 48900, an offer at 48900 gets the button and one
    // at 48901 does not. The handler copies the name because `offer` does not outlive the loop.
    if (offer.price <= MoneyController::Money())
      RowButton(row, "Comprar", garage_text::kBuy, 12, kGreen).OnClick.Add([self, name = offer.name] {
        if (self) self->AskToBuy(name);
      });
  }
}

// Buys nothing yet: it records the model and shows its price for ConfirmPurchase. The lookup comes
// first, so an unknown name throws before vehicleToBuy or the panel is touched.
void GarageCanvas::AskToBuy(const std::string& name) {
  const VehicleHolder* holder = VehicleHolder::Instance();
  if (!holder || !confirmPanel) return;
  try {
    const VehicleReference& entry = holder->GetVehicleByName(name);
    vehicleToBuy = name;
    if (eng::Text* t = confirmValue.Get())
      t->SetText(std::string(garage_text::kValue) + entry.marca + " " + entry.name + " " + CurrencyNoDecimals(entry.fipe));
    confirmPanel->SetActive(true);
  } catch (const std::exception&) {
  }
}

// The name must be cleared after BuyVehicle, which takes it from the same field. The panel closes
// whatever the outcome, and the list is rebuilt if still showing.
void GarageCanvas::ConfirmPurchase() {
  BuyVehicle(vehicleToBuy);
  vehicleToBuy.clear();
  if (confirmPanel) confirmPanel->SetActive(false);
  if (dealershipScreen && dealershipScreen->ActiveSelf()) RebuildDealership();
}

void GarageCanvas::ShowSpawnMenu() {
  CloseAll();
  if (!spawnMenuScreen) return;
  spawnMenuScreen->SetActive(true);
  RebuildSpawnMenu();
}

void GarageCanvas::RebuildSpawnMenu() {
  ClearChildren(spawnMenuList.Get());
  ModMenuController* menu = modMenu.Get();
  const VehicleHolder* holder = VehicleHolder::Instance();
  if (!menu || !holder || !spawnMenuList) return;
  // Built on first use, since the buttons are made from the vehicle holder, which must exist by
  // then.
  if (menu->buttons.empty()) menu->BuildButtons(*holder);
  eng::Ref<GarageCanvas> self(this);
  for (std::size_t i = 0; i < menu->buttons.size(); ++i) {
    const ModMenuController::SpawnButton& b = menu->buttons[i];
    // A button whose id lies outside the holder's list gets no row, which avoids reading past its
    // end. Row numbers and button indices can then differ: if button 1 is skipped, the second row
    // is button 2.
    if (b.vehicleId >= holder->vehicles.size()) continue;
    const VehicleReference& entry = holder->vehicles[b.vehicleId];
    eng::GameObject& row = Row(*spawnMenuList, "Modelo " + entry.name, 64);
    RowLabel(row, "Nome", entry.marca + " " + entry.name, 16, 360);
    if (b.advertNeeded) RowLabel(row, "Anuncio", garage_text::kAdvert, 380, 140, 18);
    // Captures the index into menu->buttons, not the row number, because Press expects that index.
    RowButton(row, "Chamar", garage_text::kSpawn, 12, b.advertNeeded ? kBlue : kGreen).OnClick.Add([self, i] {
      if (!self) return;
      ModMenuController* m = self->modMenu.Get();
      // The menu closes only if Press returns true; otherwise it stays open for another choice.
      if (m && m->Press(i)) self->CloseAll();
    });
  }
}

// The mod menu controller sits on the same root object as the canvas, so both share one lifetime.
// Call it once per world, since Awake takes over the runtime's slot.
GarageCanvas& BuildGarageCanvas(eng::Runtime& rt) {
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Garagem e concessionaria", 25);
  eng::GameObject& root = canvas.GetGameObject();
  GarageCanvas& gc = root.AddComponent<GarageCanvas>();
  gc.modMenu = &root.AddComponent<ModMenuController>();
  eng::Ref<GarageCanvas> self(&gc);

  // The entrance buttons along the top, under the safe-zone notice.
  auto entrance = [&](std::string name, std::string_view label, eng::Vec2 at, eng::Rgba color) -> eng::Button& {
    eng::Button& b = phone_ui::Button(root, std::move(name), label, {0, 0}, {190, 50}, color);
    eng::RectOf(b.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, at, {190, 50});
    // Starts hidden; Update shows it once its conditions hold.
    b.GetGameObject().SetActive(false);
    return b;
  };
  // Buttons are 190 wide, so centres at -200 and 0 leave a gap of 10 between this one and the
  // dealership's.
  eng::Button& garageBtn = entrance("BotaoGaragem", garage_text::kGarage, {-200, -76}, kGreen);
  garageBtn.OnClick.Add([self] {
    if (self) self->ShowGarage();
  });
  gc.garageButton = &garageBtn.GetGameObject();
  eng::Button& dealerBtn = entrance("BotaoConcessionaria", garage_text::kDealership, {0, -76}, kBlue);
  dealerBtn.OnClick.Add([self] {
    if (self) self->ShowDealership(VehicleKind::Car);
  });
  gc.dealershipButton = &dealerBtn.GetGameObject();
  eng::Button& menuBtn = entrance("BotaoVeiculos", garage_text::kSpawnMenu, {270, -18}, kBlue);
  menuBtn.OnClick.Add([self] {
    if (!self) return;
    if (self->spawnMenuScreen && self->spawnMenuScreen->ActiveSelf())
      self->CloseAll();
    else
      self->ShowSpawnMenu();
  });
  gc.spawnMenuButton = &menuBtn.GetGameObject();

  // Reused by the three Screen calls, each of which overwrites it, so it must be stored in the
  // canvas before the next call.
  eng::GameObject* list = nullptr;
  eng::GameObject& garage = Screen(root, "TelaGaragem", garage_text::kGarage, list, gc);
  gc.garageScreen = &garage;
  gc.garageList = list;
  eng::Text& hint = phone_ui::Label(garage, "Aviso", garage_text::kLimit, {0, 185}, {660, 30}, 18);
  gc.garageHint = &hint.GetGameObject();

  eng::GameObject& dealer = Screen(root, "TelaConcessionaria", garage_text::kDealership, list, gc);
  gc.dealershipScreen = &dealer;
  gc.dealershipList = list;
  phone_ui::Button(dealer, "Carros", garage_text::kCars, {-90, 182}, {160, 44}, kBlue).OnClick.Add([self] {
    if (self) self->ShowDealership(VehicleKind::Car);
  });
  phone_ui::Button(dealer, "Motos", garage_text::kMotorcycles, {90, 182}, {160, 44}, kBlue).OnClick.Add([self] {
    if (self) self->ShowDealership(VehicleKind::Motorcycle);
  });
  gc.balance = &phone_ui::Label(dealer, "Saldo", "", {250, 225}, {200, 30}, 18);
  // A child of the dealership screen, so it disappears whenever that screen is hidden.
  eng::GameObject& confirm = phone_ui::Panel(dealer, "Confirmacao", {0.05f, 0.07f, 0.1f, 0.98f});
  eng::RectOf(confirm).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {560, 240});
  phone_ui::Label(confirm, "Pergunta", "Confirmar a compra?", {0, 70}, {520, 44}, 28).Bold = true;
  gc.confirmValue = &phone_ui::Label(confirm, "Valor", "", {0, 15}, {520, 40}, 22);
  phone_ui::Button(confirm, "Confirmar", garage_text::kConfirm, {-110, -70}, {200, 56}, kGreen).OnClick.Add([self] {
    if (self) self->ConfirmPurchase();
  });
  // Cancelling leaves vehicleToBuy set. That has no effect, as the next AskToBuy overwrites it
  // before the panel opens again.
  phone_ui::Button(confirm, "Cancelar", garage_text::kCancel, {110, -70}, {200, 56}, kRed).OnClick.Add([self] {
    if (self && self->confirmPanel) self->confirmPanel->SetActive(false);
  });
  confirm.SetActive(false);
  gc.confirmPanel = &confirm;

  eng::GameObject& menu = Screen(root, "TelaVeiculos", garage_text::kSpawnMenu, list, gc);
  gc.spawnMenuScreen = &menu;
  gc.spawnMenuList = list;
  return gc;
}

}  // namespace game
