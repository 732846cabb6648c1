/*
 * Runs the workshop screen, in which the driver tries pieces, paint and wheels on the vehicle and
 * then keeps or drops them. Changes go straight to the replicated values; the cart is worked out
 * afresh from what differs from storage. Open picks the driven vehicle as the target, the Show
 * methods refill one shared list, and Return, Save or Update settles the changes before calling
 * Close, which only restores the player, vehicle and screens. In role-play changes are paid
 * through the cart; in other modes the save button stores them. BuildCustomizationCanvas creates
 * the hidden screen and the bay that offers it.
 */
#include "game/Vehicles/ModificationSystem/UI/CustomizationCanvas.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/UiFactory.h"
#include "game/Canvas/CanvasController.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GarageSystem/Canvas/GarageCanvas.h"
#include "game/GarageSystem/VehicleHolder.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/Online/ServerInstanceManager.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/ServicePlace.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/ModificationSystem/Category.h"
#include "game/Vehicles/ModificationSystem/Colors/ColorCategory.h"
#include "game/Vehicles/ModificationSystem/VehicleCustomizationController.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {
namespace {

struct Tag {};
eng::Ref<CustomizationCanvas>& Slot() { return eng::PerRuntime<eng::Ref<CustomizationCanvas>, Tag>(); }

constexpr std::string_view kOficinaPixSender = "Oficina Bremtal";
const eng::Rgba kSelected{0.16f, 0.55f, 0.42f, 1};
const eng::Rgba kDefault{0.3f, 0.33f, 0.4f, 1};

bool RolePlay() { return ServerInstanceManager::CurrentConfig().GameMode == GameMode::RoleplayMode; }

EntityController* LocalCharacter() {
  Player* p = Player::Owner();
  return p ? p->EntityController() : nullptr;
}

// Gives -1 when there is no character or state machine. Open remembers this number and Update
// compares with it, so losing the character also counts as a change of state.
int LocalState() {
  EntityController* e = LocalCharacter();
  const HumanStateMachineBase* sm = e ? e->HumanStateMachine() : nullptr;
  return sm ? static_cast<int>(sm->CurrentState()) : -1;
}

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// The position is cast to ColorType by the finish buttons, so the order has to follow that enum.
const char* kFinishNames[] = {"Fosco", "Metálico", "Escovado", "Normal"};

}  // namespace

// ---- The cart ---------------------------------------------------------------------------------

std::vector<CartLine> ShoppingCartLines(VehicleCustomizationController& c) {
  // Nothing is remembered between calls: a line exists as long as the live value differs from the
  // stored one. Removing a line therefore means loading the stored value again, after which the
  // line no longer comes up.
  std::vector<CartLine> out;
  if (!RolePlay()) return out;
  for (Category* cat : c.GetCategories()) {
    if (!cat->HasChanged()) continue;
    const ModificationPiece* piece = cat->Selected();
    if (!piece) continue;
    // The line may outlive the vehicle, so it holds a Ref that is checked when the line is
    // removed.
    eng::Ref<Category> ref(cat);
    out.push_back({cat->Name() + ": " + piece->GetGameObject().Name() + " " + CurrencyNoDecimals(piece->price),
                   piece->price, [ref] {
                     if (Category* k = ref.Get()) k->Load();
                   }});
  }
  for (ColorCategory* zone : c.GetColorCategories()) {
    if (!zone->HasChanged()) continue;
    eng::Ref<ColorCategory> ref(zone);
    // The amount in the text is written by hand, apart from kColorChangePrice, so the two have to
    // be changed together. The wheel line below works the same way.
    out.push_back({"COR: " + zone->Name() + " R$ 499,99", kColorChangePrice, [ref] {
                     if (ColorCategory* z = ref.Get()) z->Load();
                   }});
  }
  if (WheelSpawner* w = c.Wheels(); w && w->HasChanged()) {
    eng::Ref<WheelSpawner> ref(w);
    out.push_back({"Rodas: R$ 1499,99", kWheelChangePrice, [ref] {
                     if (WheelSpawner* k = ref.Get()) k->LoadWheels();
                   }});
  }
  return out;
}

bool BuyShoppingCart(VehicleCustomizationController& c) {
  float total = 0;
  for (const CartLine& l : ShoppingCartLines(c)) total += l.price;
  // An empty cart ends here, before any money is touched. Written this way round, the test also
  // turns away a total that is not a number.
  if (!(total > 0)) return false;
  // The money goes first and the saving follows only if it was taken, so a refused payment leaves
  // storage unchanged and the lines stay in the cart.
  if (!MoneyController::RemoveMoney(Pix{std::string(kOficinaPixSender), total})) return false;
  c.Save();
  if (WheelSpawner* w = c.Wheels()) w->SaveWheels();
  return true;
}

// ---- The screen -------------------------------------------------------------------------------

CustomizationCanvas* CustomizationCanvas::Instance() { return Slot().Get(); }

void CustomizationCanvas::OnDestroy() {
  // Clears the slot only if it still names this screen, so a newer one registered in the meantime
  // stays reachable.
  if (Slot().Get() == this) Slot() = nullptr;
}

bool CustomizationCanvas::IsOpen() const { return screen && screen->ActiveSelf(); }

void CustomizationCanvas::SetAtBay(bool present) {
  // Remembered even while the screen is open, because Close uses it to decide whether the entrance
  // button comes back.
  atBay_ = present;
  if (entrance) entrance->SetActive(present && !IsOpen());
}

// Fails without a driven vehicle that has a customization controller, and also when the screen is
// already open. A second opening would otherwise record the invincibility set by the first as the
// player's own.
bool CustomizationCanvas::Open() {
  Vehicle* v = ServicePlace::DrivenVehicle();
  VehicleCustomizationController* c = v ? v->GetComponent<VehicleCustomizationController>() : nullptr;
  if (!c || !screen || IsOpen()) return false;
  target_ = c;
  openedState_ = LocalState();
  if (EntityController* e = LocalCharacter()) {
    // The earlier value is kept so that Close doesn't take invincibility from a character who
    // already had it.
    playerWasInvincible_ = e->invincible;
    e->invincible = true;
  }
  v->input.HandBrake = 1;
  // Stops the car at once; FixedUpdate then holds it still for as long as the screen is open.
  // Kinematic bodies are left alone.
  if (eng::Rigidbody* body = v->body.Get(); body && !body->IsKinematic()) body->SetVelocity({});
  if (CanvasController* hud = CanvasController::Instance()) hud->DeactivateAllCanvases();
  if (entrance) entrance->SetActive(false);
  screen->SetActive(true);
  // Comes last because it reads target_ and fills a list that belongs to the open screen.
  ShowCategories();
  return true;
}

// Neither saves nor undoes anything: callers settle the changes first, because target_ is cleared
// here.
void CustomizationCanvas::Close() {
  if (!IsOpen()) return;
  screen->SetActive(false);
  if (EntityController* e = LocalCharacter()) e->invincible = playerWasInvincible_;
  Vehicle* v = target_ ? target_->GetVehicle() : nullptr;
  if (v) v->input.HandBrake = 0;
  target_ = nullptr;
  zone_ = nullptr;
  // The driving screen again, if the player still drives.
  if (CanvasController* hud = CanvasController::Instance(); hud && ServicePlace::DrivenVehicle())
    hud->ActivateCanvas(ServicePlace::DrivenVehicle()->Kind() == VehicleKind::Car ? "DrivingCar" : "DrivingMotorcycle");
  if (entrance) entrance->SetActive(atBay_);
}

void CustomizationCanvas::Update() {
  if (!IsOpen()) return;
  VehicleCustomizationController* c = target_.Get();
  Vehicle* v = c ? c->GetVehicle() : nullptr;
  // Only while the player drives this vehicle: a change of state or the vehicle's loss
  // ends it (an unpaid change is undone if the vehicle is still there).
  if (!v || v->IsDestroying() || ServicePlace::DrivenVehicle() != v || LocalState() != openedState_) {
    // The order matters. SaveOwned stores selections that are already owned, then Load returns to
    // the stored state; the other way round, an owned but unstored choice would be lost. Outside
    // role-play unsaved changes are simply dropped.
    if (c && v && !v->IsDestroying() && v->IsOwner()) {
      if (RolePlay()) c->SaveOwned();
      c->Load();
      if (WheelSpawner* w = c->Wheels()) w->LoadWheels();
    }
    Close();
  }
}

// Besides holding the vehicle still, this copies the picker's colour to the zone whenever the two
// differ. Code that changes the zone or its colour must therefore set the picker too, or the
// picker's old colour is painted back. Comparing first avoids a network write at every step.
void CustomizationCanvas::FixedUpdate() {
  if (!IsOpen()) return;
  VehicleCustomizationController* c = target_.Get();
  Vehicle* v = c ? c->GetVehicle() : nullptr;
  if (!v) return;
  if (eng::Rigidbody* body = v->body.Get(); body && !body->IsKinematic()) body->SetVelocity({});
  // The picker paints the chosen zone live: everyone sees the colour as it is picked.
  if (ColorCategory* zone = zone_.Get(); zone && colorView && colorView->ActiveSelf())
    if (eng::ColorPicker* p = picker.Get(); p && !(p->Color() == zone->GetColor())) zone->ChangeColor(p->Color());
}

// The cart isn't touched here; the Show methods set it themselves.
void CustomizationCanvas::HideViews() {
  if (colorView) colorView->SetActive(false);
  if (wheelsView) wheelsView->SetActive(false);
  if (list) list->SetActive(true);
}

void CustomizationCanvas::ClearList() {
  eng::GameObject* l = list.Get();
  if (!l) return;
  eng::Transform& t = l->GetTransform();
  // Goes backwards because detaching a child shortens the list. Rows are hidden and detached
  // before Destroy, so the list is already empty when new rows are added, whenever the objects
  // really go away.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    child.SetActive(false);
    child.GetTransform().SetParent(nullptr);
    GetRuntime().Destroy(&child);
  }
}

void CustomizationCanvas::ShowCategories() {
  VehicleCustomizationController* c = target_.Get();
  if (!c) return;
  HideViews();
  ClearList();
  // Return compares the title with this text to tell whether the category list is showing, so both
  // places must use the same word.
  if (title) title->SetText("Oficina");
  // The cart and the save button exclude each other: role-play pays through the cart, while other
  // modes store without paying.
  if (cart) cart->SetActive(RolePlay());
  if (saveButton) saveButton->SetActive(!RolePlay());
  eng::Ref<CustomizationCanvas> self(this);
  int n = 0;
  auto button = [&](const std::string& name, std::function<void()> click) {
    eng::Button& b = phone_ui::Button(*list, "Categoria" + std::to_string(n++), name, {0, 0}, {0, 52}, kDefault);
    eng::RectOf(b.GetGameObject()).SizeDelta = {0, 52};
    b.OnClick.Add(std::move(click));
  };
  for (Category* cat : c->GetCategories()) {
    // Buttons hold Refs and check them on click, since the screen or the vehicle may be gone by
    // then.
    eng::Ref<Category> ref(cat);
    button(cat->Name(), [self, ref] {
      if (self && ref) self->ShowPieces(*ref);
    });
  }
  button("Pintura", [self] {
    if (self) self->ShowColors();
  });
  // Wheels are offered only if the vehicle has a wheel spawner that allows changing them.
  if (WheelSpawner* w = c->Wheels(); w && w->canChangeWheels)
    button("Rodas", [self] {
      if (self) self->ShowWheels();
    });
  RebuildCart();
}

// A click puts the piece on the vehicle at once, owned or not. An unowned one shows its price in
// role-play and later turns up as a cart line in ShowCategories.
void CustomizationCanvas::ShowPieces(Category& category) {
  HideViews();
  ClearList();
  if (cart) cart->SetActive(false);
  if (title) title->SetText(category.Name());
  eng::Ref<CustomizationCanvas> self(this);
  eng::Ref<Category> ref(&category);
  // The button keeps the index in `pieces`, not its row number. If piece 1 is missing, the second
  // row still selects piece 2.
  for (std::size_t i = 0; i < category.pieces.size(); ++i) {
    const ModificationPiece* piece = category.pieces[i].Get();
    if (!piece) continue;
    std::string label = piece->GetGameObject().Name();
    if (RolePlay() && !piece->hasPiece) label += "  " + CurrencyNoDecimals(piece->price);
    eng::Button& b = phone_ui::Button(*list, "Peca" + std::to_string(i), label, {0, 0}, {0, 52},
                                      i == category.selectedPiece.Value() ? kSelected : kDefault);
    eng::RectOf(b.GetGameObject()).SizeDelta = {0, 52};
    b.OnClick.Add([self, ref, i] {
      if (!self || !ref) return;
      ref->Select(static_cast<int>(i));
      // The list is rebuilt from selectedPiece after the write, so if Select refuses, the
      // highlight stays where it was.
      self->ShowPieces(*ref);  // the highlight moves
    });
  }
}

void CustomizationCanvas::ShowColors() {
  VehicleCustomizationController* c = target_.Get();
  if (!c || !colorView) return;
  HideViews();
  ClearList();
  if (cart) cart->SetActive(false);
  if (title) title->SetText("Pintura");
  // Opening the paint empties the copy buffer.
  if (eng::StoredSettings* s = Settings(GetRuntime())) {
    s->DeleteKey("ColorCopied");
    s->DeleteKey("ColorTypeCopied");
  }
  colorView->SetActive(true);
  eng::Ref<CustomizationCanvas> self(this);
  for (ColorCategory* zone : c->GetColorCategories()) {
    eng::Ref<ColorCategory> ref(zone);
    eng::Button& b = phone_ui::Button(*list, "Zona" + zone->Name(), zone->Name(), {0, 0}, {0, 52},
                                      zone == zone_.Get() ? kSelected : kDefault);
    eng::RectOf(b.GetGameObject()).SizeDelta = {0, 52};
    b.OnClick.Add([self, ref] {
      if (self) self->SelectZone(ref.Get());
    });
  }
  // The zone last chosen is kept until the screen closes. Only without one is the first picked,
  // and only after the rows exist, so that SelectZone finds the row to highlight.
  if (!zone_) {
    const auto zones = c->GetColorCategories();
    if (!zones.empty()) SelectZone(zones.front());
  }
}

void CustomizationCanvas::SelectZone(ColorCategory* zone) {
  zone_ = zone;
  // The picker has to take over the new zone's colour, or FixedUpdate would paint this zone with
  // the colour of the one before it. No notification is wanted, since this isn't a choice by the
  // player.
  if (zone && picker) picker->SetColorWithoutNotify(zone->GetColor());
  if (colorView && colorView->ActiveSelf()) {
    // The highlight follows.
    eng::GameObject* l = list.Get();
    for (int i = 0; l && i < l->GetTransform().ChildCount(); ++i) {
      eng::GameObject& row = l->GetTransform().GetChild(i)->GetGameObject();
      // Rows are found by the names ShowColors gave them, "Zona" plus the zone's name, so two
      // zones with the same name would both light up. A null zone clears the highlight.
      if (eng::Image* img = row.GetComponent<eng::Image>())
        img->Color = zone && row.Name() == "Zona" + zone->Name() ? kSelected : kDefault;
    }
  }
}

void CustomizationCanvas::Copy() {
  ColorCategory* zone = zone_.Get();
  eng::StoredSettings* s = Settings(GetRuntime());
  if (!zone || !s) return;
  // The device's settings serve as the clipboard, in the same JSON form in which a zone stores its
  // colour. ShowColors deletes both keys, so a copy lasts until the paint view is opened again.
  s->SetString("ColorCopied", StoredColorText(zone->GetColor()));
  s->SetInt("ColorTypeCopied", static_cast<int>(zone->GetColorType()));
}

void CustomizationCanvas::Paste() {
  ColorCategory* zone = zone_.Get();
  eng::StoredSettings* s = Settings(GetRuntime());
  if (!zone || !s) return;
  const std::string text = s->GetString("ColorCopied");
  eng::Rgba color;
  // Text that is empty or can't be read changes neither the colour nor the finish.
  if (text.empty() || !ParseStoredColor(text, color)) return;
  // The picker is set along with the zone; if it kept its old colour, the next FixedUpdate would
  // undo the paste.
  if (picker) picker->SetColorWithoutNotify(color);
  zone->ChangeColor(color);
  const int t = s->GetInt("ColorTypeCopied", 0);
  // The stored number is checked before the cast; anything that isn't a finish leaves the zone's
  // finish as it is.
  if (t >= 0 && t < static_cast<int>(ColorType::Length)) zone->ChangeColorType(static_cast<ColorType>(t));
}

void CustomizationCanvas::ShowWheels() {
  VehicleCustomizationController* c = target_.Get();
  WheelSpawner* w = c ? c->Wheels() : nullptr;
  if (!w || !wheelsView) return;
  HideViews();
  ClearList();
  if (cart) cart->SetActive(false);
  if (title) title->SetText("Rodas");
  wheelsView->SetActive(true);
  eng::Ref<CustomizationCanvas> self(this);
  eng::Ref<WheelSpawner> ref(w);
  const std::size_t models = VehicleHolder::Instance()->wheels.size();
  for (std::size_t i = 0; i < models; ++i) {
    // Names and labels count from 1 while the replicated value counts from 0: "Roda 1" writes 0.
    eng::Button& b = phone_ui::Button(*list, "Roda" + std::to_string(i + 1), "Roda " + std::to_string(i + 1), {0, 0},
                                      {0, 52}, static_cast<std::size_t>(w->wheels.Value()) == i ? kSelected : kDefault);
    eng::RectOf(b.GetGameObject()).SizeDelta = {0, 52};
    b.OnClick.Add([self, ref, i] {
      // Only the owner may write the wheel values, and ownership is asked at the click because it
      // can change while the list is open.
      if (!self || !ref || !ref->IsOwner()) return;
      ref->wheels = static_cast<std::int16_t>(i);
      self->ShowWheels();
    });
  }
  // Set without notifying, as the sliders' handlers write to the wheels and merely opening this
  // view must not change them.
  if (sizeSlider) sizeSlider->SetValueWithoutNotify(w->wheelSize.Value());
  if (profileSlider) profileSlider->SetValueWithoutNotify(w->TireProfile.Value());
}

void CustomizationCanvas::RebuildCart() {
  eng::GameObject* l = cartList.Get();
  VehicleCustomizationController* c = target_.Get();
  if (!l) return;
  eng::Transform& t = l->GetTransform();
  // The old rows go even when there is no target, which leaves an empty cart with a total of 0.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    child.SetActive(false);
    child.GetTransform().SetParent(nullptr);
    GetRuntime().Destroy(&child);
  }
  float total = 0;
  if (c) {
    eng::Ref<CustomizationCanvas> self(this);
    for (CartLine& line : ShoppingCartLines(*c)) {
      // The total is summed from the same lines that are shown: a spoiler at 2500 and a bumper kit
      // at 1800 give 4300. BuyShoppingCart adds up a fresh set of lines for the charge.
      total += line.price;
      eng::GameObject& row = eng::ui::CreateElement(*l, "Linha").GetGameObject();
      eng::RectOf(row).SizeDelta = {0, 40};
      eng::Text& text = eng::ui::CreateText(row, "Texto", line.text, 17, phone_ui::Ink());
      eng::RectOf(text.GetGameObject()).Stretch(6, 0, 50, 0);
      text.Alignment = eng::TextAnchor::MiddleLeft;
      text.RaycastTarget = false;
      eng::Button& x = phone_ui::Button(row, "Remover", "X", {0, 0}, {40, 36}, {0.62f, 0.2f, 0.2f, 1});
      eng::RectOf(x.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-4, 0}, {40, 36});
      // The undo function is copied into the handler because the vector of lines is gone once the
      // loop ends. The rebuild afterwards drops the line and lowers the total.
      x.OnClick.Add([self, undo = line.remove] {
        if (undo) undo();
        if (self) self->RebuildCart();
      });
    }
  }
  if (cartTotal) cartTotal->SetText("Valor Total: " + CurrencyNoDecimals(total));
}

void CustomizationCanvas::BuyCart() {
  if (VehicleCustomizationController* c = target_.Get()) BuyShoppingCart(*c);
  // Rebuilt whether or not the purchase worked: paid changes are stored and leave the cart, unpaid
  // ones remain.
  RebuildCart();
}

// Goes back one step at a time: from pieces, paint or wheels to the categories with the changes
// still on, and from the categories out of the screen. Only that second step settles what is
// unpaid.
void CustomizationCanvas::Return() {
  VehicleCustomizationController* c = target_.Get();
  const bool inCategories = title && title->GetText() == "Oficina";
  if (!inCategories && c) {
    ShowCategories();
    return;
  }
  if (c) {
    // Has to run before Load, which would otherwise put the stored piece back over an owned one
    // that was just selected.
    if (RolePlay()) c->SaveOwned();
    c->Load();  // unpaid colours and pieces are undone
    if (WheelSpawner* w = c->Wheels(); w && RolePlay() && w->HasChanged()) w->LoadWheels();
  }
  Close();
}

// Stores without asking for payment; ShowCategories displays its button only outside role-play.
void CustomizationCanvas::Save() {
  if (VehicleCustomizationController* c = target_.Get()) {
    c->Save();
    if (WheelSpawner* w = c->Wheels()) w->SaveWheels();
    c->Load();
  }
  Close();
}

CustomizationCanvas& BuildCustomizationCanvas(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn) {
  // Without a city, or without a workshop lot that has a service point, the bay lies 32 units
  // along z from the spawn point. Otherwise the lot's first service point is used.
  CityPose bay{spawn + eng::Vec3(0, 0, 32), 0};  // ahead of the first garage spot
  if (const CityLot* lot = city ? city->FindLot(CityLotKind::Oficina) : nullptr; lot && !lot->ServicePoints.empty())
    bay = lot->ServicePoints[0];
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Oficina", 28);
  eng::GameObject& root = canvas.GetGameObject();
  CustomizationCanvas& out = root.AddComponent<CustomizationCanvas>();
  // Registered before the bay is built, because the bay's presence callback looks the screen up
  // through Instance().
  Slot() = &out;
  eng::Ref<CustomizationCanvas> self(&out);
  const eng::Rgba green{0.16f, 0.55f, 0.42f, 1}, grey{0.3f, 0.33f, 0.4f, 1}, blue{0.2f, 0.4f, 0.7f, 1};

  eng::Button& open = phone_ui::Button(root, "BotaoOficina", "Oficina", {0, 0}, {230, 60}, green);
  eng::RectOf(open.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-300, -30}, {230, 60});
  open.OnClick.Add([self] {
    if (self) self->Open();
  });
  // Stays hidden until the bay reports the player through SetAtBay.
  open.GetGameObject().SetActive(false);
  out.entrance = &open.GetGameObject();

  // The list on the left, the views and the cart on the right: the car stays in sight.
  eng::GameObject& screen = eng::ui::CreateElement(root, "TelaOficina").GetGameObject();
  eng::RectOf(screen).Stretch();
  eng::GameObject& side = phone_ui::Panel(screen, "Lado", {0.08f, 0.1f, 0.14f, 0.9f});
  eng::RectOf(side).Place({0, 0.5f}, {0, 0.5f}, {20, 0}, {340, 640});
  out.title = &phone_ui::Label(side, "Titulo", "Oficina", {0, 285}, {300, 50}, 30);
  out.title->Bold = true;
  eng::GameObject& list = eng::ui::CreateElement(side, "Lista").GetGameObject();
  eng::RectOf(list).Place({0.5f, 1}, {0.5f, 1}, {0, -70}, {300, 460});
  eng::LayoutGroup& layout = list.AddComponent<eng::LayoutGroup>();
  layout.Spacing = 8;
  out.list = &list;
  phone_ui::Button(side, "Voltar", "Voltar", {-75, -280}, {140, 54}, grey).OnClick.Add([self] {
    if (self) self->Return();
  });
  eng::Button& save = phone_ui::Button(side, "Salvar", "Salvar", {75, -280}, {140, 54}, green);
  save.OnClick.Add([self] {
    if (self) self->Save();
  });
  out.saveButton = &save.GetGameObject();

  // Paint: the picker, the finishes, copy and paste.
  eng::GameObject& colors = phone_ui::Panel(screen, "Cores", {0.08f, 0.1f, 0.14f, 0.9f});
  eng::RectOf(colors).Place({1, 0.5f}, {1, 0.5f}, {-20, -135}, {380, 420});
  eng::ColorPicker& picker = eng::ui::CreateColorPicker(colors, "Seletor");
  eng::RectOf(picker.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {0, -15}, {320, 190});
  out.picker = &picker;
  // Lays the finishes out in two columns and two rows: 0 and 1 at x -85 and 85 in the upper row at
  // y -30, 2 and 3 below them at y -88. The count must match kFinishNames.
  for (int t = 0; t < 4; ++t) {
    eng::Button& b = phone_ui::Button(colors, "Acabamento" + std::to_string(t), kFinishNames[t],
                                      {t % 2 == 0 ? -85.0f : 85.0f, t < 2 ? -30.0f : -88.0f}, {160, 48}, blue);
    b.OnClick.Add([self, t] {
      if (ColorCategory* z = self ? self->SelectedZone() : nullptr) z->ChangeColorType(static_cast<ColorType>(t));
    });
  }
  phone_ui::Button(colors, "Copiar", "Copiar", {-85, -160}, {160, 48}, grey).OnClick.Add([self] {
    if (self) self->Copy();
  });
  phone_ui::Button(colors, "Colar", "Colar", {85, -160}, {160, 48}, grey).OnClick.Add([self] {
    if (self) self->Paste();
  });
  colors.SetActive(false);
  out.colorView = &colors;

  // Wheels: rim size and tyre profile (the models are in the list).
  eng::GameObject& wheels = phone_ui::Panel(screen, "Rodas", {0.08f, 0.1f, 0.14f, 0.9f});
  eng::RectOf(wheels).Place({1, 0.5f}, {1, 0.5f}, {-20, -110}, {380, 260});
  phone_ui::Label(wheels, "Aro", "Aro", {0, 95}, {300, 30}, 22);
  eng::Slider& size = eng::ui::CreateSlider(wheels, "Tamanho", kMinWheelSize, kMaxWheelSize);
  eng::RectOf(size.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 55}, {320, 34});
  // The wheel size is a whole number, so the cast cuts off the fraction (17.9 becomes 17) before
  // the clamp. Target() is empty while the screen is closed, and the handler then does nothing.
  size.OnValueChanged.Add([self](float v) {
    VehicleCustomizationController* c = self ? self->Target() : nullptr;
    if (WheelSpawner* w = c ? c->Wheels() : nullptr; w && w->IsOwner())
      w->wheelSize = static_cast<std::int16_t>(std::clamp(static_cast<int>(v), static_cast<int>(kMinWheelSize),
                                                          static_cast<int>(kMaxWheelSize)));
  });
  out.sizeSlider = &size;
  phone_ui::Label(wheels, "Perfil", "Perfil do pneu", {0, -10}, {300, 30}, 22);
  eng::Slider& profile = eng::ui::CreateSlider(wheels, "PerfilPneu", 0, 100);
  eng::RectOf(profile.GetGameObject()).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, -50}, {320, 34});
  profile.OnValueChanged.Add([self](float v) {
    VehicleCustomizationController* c = self ? self->Target() : nullptr;
    // The finite test is needed because std::clamp would let NaN through to the replicated
    // profile.
    if (WheelSpawner* w = c ? c->Wheels() : nullptr; w && w->IsOwner() && std::isfinite(v))
      w->TireProfile = std::clamp(v, 0.0f, 100.0f);
  });
  out.profileSlider = &profile;
  wheels.SetActive(false);
  out.wheelsView = &wheels;

  // The cart (role-play).
  eng::GameObject& cartPanel = phone_ui::Panel(screen, "Carrinho", {0.08f, 0.1f, 0.14f, 0.9f});
  eng::RectOf(cartPanel).Place({1, 0.5f}, {1, 0.5f}, {-20, -115}, {400, 380});
  phone_ui::Label(cartPanel, "Titulo", "Carrinho", {0, 160}, {360, 40}, 26).Bold = true;
  eng::GameObject& lines = eng::ui::CreateElement(cartPanel, "Linhas").GetGameObject();
  eng::RectOf(lines).Place({0.5f, 1}, {0.5f, 1}, {0, -60}, {370, 200});
  lines.AddComponent<eng::LayoutGroup>().Spacing = 4;
  out.cartList = &lines;
  out.cartTotal = &phone_ui::Label(cartPanel, "Total", "Valor Total: R$ 0", {0, -110}, {360, 36}, 22);
  phone_ui::Button(cartPanel, "Comprar", "Comprar", {0, -158}, {200, 50}, green).OnClick.Add([self] {
    if (self) self->BuyCart();
  });
  // Hidden here and switched on by ShowCategories in role-play.
  cartPanel.SetActive(false);
  out.cart = &cartPanel;

  // An inactive screen is what IsOpen reads as closed, so Open can succeed the first time.
  screen.SetActive(false);
  out.screen = &screen;

  rt.Build("Vaga da oficina", [&](eng::GameObject& go) {
    go.GetTransform().SetPosition(bay.Position);
    ServicePlace& place = go.AddComponent<ServicePlace>();
    place.access = ServiceAccess::DrivingOwn;
    place.radius = 3.0f;
    place.leaveRadius = 3.0f;
    // Looks the screen up on each call instead of holding it, so the bay does nothing once the
    // screen has been destroyed.
    place.onPresence = [](bool present) {
      if (CustomizationCanvas* c = CustomizationCanvas::Instance()) c->SetAtBay(present);
    };
  });
  return out;
}

}  // namespace game
