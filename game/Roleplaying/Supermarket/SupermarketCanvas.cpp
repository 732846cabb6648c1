/*
 * Runs a shop screen that a counter in the world opens and closes. The counter's presence callback
 * finds the canvas through the per-runtime slot and calls SetAtCounter, which shows or hides the
 * panel; each Show draws the rows from the item pack and the local bag. While the panel is open,
 * Update closes it once the character is not on foot, and keeps one listener on the local bag so
 * that a change there redraws the counts. BuildSupermarket has to run first, since it fills the
 * slot, the list and the item ids that the rest reads.
 */
#include "game/Roleplaying/Supermarket/SupermarketCanvas.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/ui/UiFactory.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GarageSystem/Canvas/GarageCanvas.h"
#include "game/Inventory/Inventory.h"
#include "game/Inventory/InventoryItem.h"
#include "game/Inventory/ItemPack.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/ServicePlace.h"

namespace game {
namespace {

struct Tag {};
eng::Ref<SupermarketCanvas>& Slot() { return eng::PerRuntime<eng::Ref<SupermarketCanvas>, Tag>(); }

// Falls back to Brazilian Portuguese when there is no runtime or device to ask for a culture;
// there 1.5 reads "1,5kg".
std::string Weight(float kg) {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(kg, "0.0", culture) + "kg";
}

}  // namespace

bool BuyItem(Inventory& bag, const InventoryItem& item, std::string_view seller) {
  // The bag first: money is never taken for an item that would not go in.
  if (!bag.Fits(item)) return false;
  // A refusal here returns with the bag still untouched, so the item is added only once it is paid
  // for.
  if (!MoneyController::RemoveMoney(Pix{std::string(seller), item.price})) return false;
  return bag.AddItem(item);
}

SupermarketCanvas* SupermarketCanvas::Instance() { return Slot().Get(); }

// The listener is taken off the bag it was added to, which need not be the present local bag. The
// slot is cleared only while it still points here, so that a canvas built later stays registered.
void SupermarketCanvas::OnDestroy() {
  if (Inventory* bag = watched_.Get()) bag->OnInventoryChanged.Remove(inventoryListener_);
  if (Slot().Get() == this) Slot() = nullptr;
}

void SupermarketCanvas::SetAtCounter(bool present) {
  if (present)
    Show();
  else
    Hide();
}

// Draws the rows on each opening because the bag listener skips a hidden screen, so counts may
// have changed since the last time.
void SupermarketCanvas::Show() {
  if (!screen || !ServicePlace::CharacterOnFoot()) return;
  screen->SetActive(true);
  Rebuild();
}

void SupermarketCanvas::Hide() {
  if (screen && screen->ActiveSelf()) screen->SetActive(false);
}

void SupermarketCanvas::Update() {
  if (!screen || !screen->ActiveSelf()) return;
  if (!ServicePlace::CharacterOnFoot()) {
    Hide();
    return;
  }
  // The counts follow the bag.
  Inventory* bag = Inventory::Local();
  // The local bag can appear, vanish or be replaced while the screen is open, so the listener
  // moves with it. If the old bag is already gone, watched_ gives null and there is nothing to
  // remove.
  if (bag != watched_.Get()) {
    if (Inventory* old = watched_.Get()) old->OnInventoryChanged.Remove(inventoryListener_);
    watched_ = bag;
    inventoryListener_ = 0;
    if (bag) {
      eng::Ref<SupermarketCanvas> self(this);
      // The bag may outlive this canvas, hence the test of self before anything else.
      inventoryListener_ = bag->OnInventoryChanged.Add([self] {
        if (self && self->screen && self->screen->ActiveSelf()) self->Rebuild();
      });
      // The rows were drawn before this bag was watched, so they are brought up to date at once.
      Rebuild();
    }
  }
}

void SupermarketCanvas::Rebuild() {
  eng::GameObject* l = list.Get();
  if (!l) return;
  eng::Transform& t = l->GetTransform();
  // Goes from the last child down because detaching one shifts those after it: three rows go as 2,
  // 1, 0. Detaching also keeps old rows from being counted beside the new ones, whenever Destroy
  // takes effect.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    child.SetActive(false);
    child.GetTransform().SetParent(nullptr);
    GetRuntime().Destroy(&child);
  }
  const ItemPack* pack = ItemPack::Instance();
  const Inventory* bag = Inventory::Local();
  for (int id : itemsSelling) {
    const InventoryItem* item = pack->GetItemById(id);
    if (!item) continue;
    eng::GameObject& row = eng::ui::CreateElement(*l, "Item " + std::to_string(id)).GetGameObject();
    eng::RectOf(row).SizeDelta = {0, 64};
    eng::Image& back = row.AddComponent<eng::Image>();
    back.Sprite = "builtin:rounded";
    back.Color = {1, 1, 1, 0.1f};
    back.RaycastTarget = false;
    eng::Image& icon = eng::ui::CreateImage(row, "Icone", item->color, item->icon);
    eng::RectOf(icon.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {44, 44});
    icon.RaycastTarget = false;
    // Columns are measured from the row's left edge and must not overlap: the name spans 64 to
    // 264, the weight 268 to 383, the price 388 to 468 and the count 470 to 595.
    auto label = [&](const char* name, const std::string& text, float left, float width) {
      eng::Text& x = eng::ui::CreateText(row, name, text, 18, phone_ui::Ink());
      eng::RectOf(x.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {left, 0}, {width, 40});
      x.Alignment = eng::TextAnchor::MiddleLeft;
      x.RaycastTarget = false;
    };
    label("Nome", item->name, 64, 200);
    label("Peso", "Peso: " + Weight(item->weight), 268, 115);
    label("Preco", CurrencyNoDecimals(item->price), 388, 80);
    const int held = bag ? bag->CountOf(id) : 0;
    label("VoceTem", held > 0 ? "Você tem: " + std::to_string(held) : std::string("Você tem: -"), 470, 125);
    eng::Button& buy = phone_ui::Button(row, "Comprar", "Comprar", {0, 0}, {110, 46}, {0.16f, 0.55f, 0.42f, 1});
    eng::RectOf(buy.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-10, 0}, {110, 46});
    // Keeps only the id and looks up bag and item at the click, since the bag may have been
    // replaced after the row was drawn. Redrawing is left to the bag listener.
    buy.OnClick.Add([id] {
      Inventory* b = Inventory::Local();
      const InventoryItem* it = ItemPack::Instance()->GetItemById(id);
      if (b && it) BuyItem(*b, *it);
    });
  }
}

SupermarketCanvas& BuildSupermarket(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn) {
  // This place stays in use without a city, without a supermarket lot, or when the lot has no
  // service point. A spawn at the origin gives (5, 0, 58).
  CityPose counter{spawn + eng::Vec3(5, 0, 58), 0};  // beside the pump
  if (const CityLot* lot = city ? city->FindLot(CityLotKind::Supermarket) : nullptr; lot && !lot->ServicePoints.empty())
    counter = lot->ServicePoints[0];
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Supermercado", 27);
  eng::GameObject& root = canvas.GetGameObject();
  SupermarketCanvas& out = root.AddComponent<SupermarketCanvas>();
  Slot() = &out;
  out.itemsSelling = ItemPack::Instance()->supermarket;
  eng::GameObject& screen = phone_ui::Panel(root, "TelaSupermercado", {0.08f, 0.1f, 0.14f, 0.94f});
  eng::RectOf(screen).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {760, 540});
  phone_ui::Label(screen, "Titulo", "Supermercado", {0, 235}, {600, 50}, 32).Bold = true;
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(screen, "Lista");
  eng::RectOf(scroll.GetGameObject()).Stretch(20, 80, 20, 70);
  if (eng::Image* back = scroll.GetComponent<eng::Image>()) back->Color = {1, 1, 1, 0.04f};
  out.list = &scroll.Content->GetGameObject();
  if (eng::LayoutGroup* layout = out.list->GetComponent<eng::LayoutGroup>()) layout->Spacing = 8;
  eng::Ref<SupermarketCanvas> self(&out);
  phone_ui::Button(screen, "Fechar", "Fechar", {0, -232}, {200, 54}, {0.3f, 0.33f, 0.4f, 1}).OnClick.Add([self] {
    if (self) self->Hide();
  });
  screen.SetActive(false);
  // Until this is set, Show, Hide and Update return at once, so it comes before the counter that
  // calls them.
  out.screen = &screen;
  rt.Build("Balcao do supermercado", [&](eng::GameObject& go) {
    go.GetTransform().SetPosition(counter.Position);
    ServicePlace& place = go.AddComponent<ServicePlace>();
    place.radius = 1.5f;
    place.leaveRadius = 2.5f;
    // Captures nothing and asks Instance() each time, so a counter that outlasts the canvas does
    // nothing.
    place.onPresence = [](bool present) {
      if (SupermarketCanvas* c = SupermarketCanvas::Instance()) c->SetAtCounter(present);
    };
  });
  return out;
}

}  // namespace game
