/*
 * Builds the bag screen and keeps its list in step with the local player's Inventory. Update looks
 * up the bag each frame and moves a single change listener to it when it differs from the watched
 * one. A change reaches the screen only through that event: the buttons alter the bag, the bag
 * raises OnInventoryChanged, and the listener calls Rebuild, which discards the rows and makes
 * them anew. Clicking a row sets selectedItem, which Usar and Jogar fora then look up in the
 * ItemPack.
 */
#include "game/Inventory/Canvas/InventoryCanvasController.h"

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/device/Device.h"
#include "engine/device/Formats.h"
#include "engine/input/Input.h"
#include "engine/ui/UiFactory.h"
#include "engine/ui/UiWorld.h"
#include "game/Inventory/Inventory.h"
#include "game/Inventory/InventoryItem.h"
#include "game/Inventory/ItemPack.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/ServicePlace.h"

namespace game {
namespace {

// Writes the number in the device's current culture; with no current runtime or no Device it falls
// back to Brazilian Portuguese.
std::string Number(float v, const char* format) {
  eng::Runtime* rt = eng::Runtime::CurrentOrNull();
  eng::Device* device = rt ? rt->GetSubsystem<eng::Device>() : nullptr;
  const eng::Culture& culture = device ? device->App().CurrentCulture() : eng::Culture::PtBR();
  return eng::FormatNumber(v, format, culture);
}

const eng::Rgba kSelected{0.16f, 0.55f, 0.42f, 0.8f};
const eng::Rgba kUnselected{1, 1, 1, 0.1f};

}  // namespace

// The listener sits in the bag's event, not in this component, so it has to be taken off here if
// the bag is still there.
void InventoryCanvasController::OnDestroy() {
  if (Inventory* bag = watched_.Get()) bag->OnInventoryChanged.Remove(listener_);
}

// The rebuild is needed on opening because the listener ignores bag changes while the screen is
// inactive, so the old rows may be out of date.
void InventoryCanvasController::Show() {
  if (!screen) return;
  screen->SetActive(true);
  Rebuild();
}

// Dropping the selection makes the next Show open with no row highlighted.
void InventoryCanvasController::Hide() {
  selectedItem = -1;
  if (screen && screen->ActiveSelf()) screen->SetActive(false);
}

void InventoryCanvasController::Toggle() {
  if (screen && screen->ActiveSelf())
    Hide();
  else
    Show();
}

// The highlight is chosen when a row is created, so a new selection needs a Rebuild; that also
// resets an id the bag does not hold to -1.
void InventoryCanvasController::Select(int id) {
  selectedItem = id;
  Rebuild();
}

// With nothing selected, id -1 gives no item and the result is false. A successful use needs no
// Rebuild here, since UseItem removes the piece and so raises the change event.
bool InventoryCanvasController::UseSelected() {
  Inventory* bag = Inventory::Local();
  const InventoryItem* item = ItemPack::Instance()->GetItemById(selectedItem);
  return bag && item && bag->UseItem(*item);
}

bool InventoryCanvasController::DropSelected() {
  Inventory* bag = Inventory::Local();
  const InventoryItem* item = ItemPack::Instance()->GetItemById(selectedItem);
  // RemoveItem reports nothing back, so the count is checked first to let the caller know whether
  // a piece was really dropped.
  if (!bag || !item || bag->CountOf(item->id) <= 0) return false;
  bag->RemoveItem(*item);
  return true;
}

void InventoryCanvasController::Update() {
  Inventory* bag = Inventory::Local();
  // The button on foot (the driving screen's own row takes the top while driving); I works
  // everywhere.
  if (button) button->SetActive(bag != nullptr && ServicePlace::CharacterOnFoot() != nullptr);
  // I opens the bag, unless the key goes into a text field (the chat).
  if (bag && !eng::UiWorld::Of(GetRuntime()).WantsTextInput() && eng::Input::Of(GetRuntime()).GetKeyDown(eng::Key::I))
    Toggle();
  // The old bag loses the listener before the new one gets it; otherwise both bags would redraw
  // this screen.
  if (bag != watched_.Get()) {
    if (Inventory* old = watched_.Get()) old->OnInventoryChanged.Remove(listener_);
    watched_ = bag;
    listener_ = 0;
    if (bag) {
      eng::Ref<InventoryCanvasController> self(this);
      listener_ = bag->OnInventoryChanged.Add([self] {
        if (self && self->screen && self->screen->ActiveSelf()) self->Rebuild();
      });
    }
    if (!bag) Hide();
  }
}

void InventoryCanvasController::Rebuild() {
  eng::GameObject* l = content.Get();
  if (!l) return;
  eng::Transform& t = l->GetTransform();
  // Runs from the last child to the first because detaching a child shortens the list: with three
  // rows it takes 2, 1, 0 and no index shifts.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    // Hiding and detaching the row first keeps it out of the new layout, whenever Destroy takes
    // effect.
    child.SetActive(false);
    child.GetTransform().SetParent(nullptr);
    GetRuntime().Destroy(&child);
  }
  const Inventory* bag = Inventory::Local();
  if (!bag) return;
  // After the last piece of the selected item goes, its entry is erased and the selection falls
  // back to -1. With two pieces, dropping one leaves the entry, so it stays selected.
  if (!bag->items.contains(selectedItem)) selectedItem = -1;
  if (eng::Text* w = weight.Get())
    w->SetText("Peso: " + Number(bag->Carrying(), "0.0") + "/" + Number(bag->Capacity(), "0.0") + "kg");
  const ItemPack* pack = ItemPack::Instance();
  eng::Ref<InventoryCanvasController> self(this);
  for (const auto& [id, count] : bag->items) {
    const InventoryItem* item = pack->GetItemById(id);
    // An id outside the catalogue gets no row, just as Inventory::Carrying gives it no weight.
    if (!item) continue;
    eng::Button& row = phone_ui::Button(*l, "Item" + std::to_string(id), "", {0, 0}, {0, 56},
                                        id == selectedItem ? kSelected : kUnselected);
    eng::RectOf(row.GetGameObject()).SizeDelta = {0, 56};
    // The click handler keeps its own copy, as `id` refers to a map key that can be erased while
    // the row exists.
    const int itemId = id;
    row.OnClick.Add([self, itemId] {
      if (self) self->Select(itemId);
    });
    eng::Image& icon = eng::ui::CreateImage(row.GetGameObject(), "Icone", item->color, item->icon);
    eng::RectOf(icon.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {10, 0}, {40, 40});
    // The icon and the labels ignore raycasts so that a click on them reaches the row's button.
    icon.RaycastTarget = false;
    // Places one column, measured from the row's left edge. The columns end 10 units before the
    // next begins: 60 + 250 = 310, then 320 + 70 = 390, then 400.
    auto label = [&](const char* name, const std::string& text, float left, float width) {
      eng::Text& x = eng::ui::CreateText(row.GetGameObject(), name, text, 20, phone_ui::Ink());
      eng::RectOf(x.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {left, 0}, {width, 40});
      x.Alignment = eng::TextAnchor::MiddleLeft;
      x.RaycastTarget = false;
    };
    label("Nome", item->name, 60, 250);
    label("Quantidade", "x" + std::to_string(count), 320, 70);
    // Shows the weight of the whole stack: three pieces of 0.5 kg read as 1.5 kg, written with two
    // decimals.
    label("Peso", Number(item->weight * static_cast<float>(count), "0.00") + "kg", 400, 110);
  }
}

// The click handlers hold a checked Ref to the controller, so a click after it is gone does
// nothing. The returned controller belongs to the new canvas object.
InventoryCanvasController& BuildInventoryCanvas(eng::Runtime& rt) {
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Mochila", 23);
  eng::GameObject& root = canvas.GetGameObject();
  InventoryCanvasController& out = root.AddComponent<InventoryCanvasController>();
  eng::Ref<InventoryCanvasController> self(&out);
  const eng::Rgba green{0.16f, 0.55f, 0.42f, 1}, grey{0.3f, 0.33f, 0.4f, 1}, red{0.62f, 0.2f, 0.2f, 1};
  eng::Button& open = phone_ui::Button(root, "BotaoMochila", "Mochila", {0, 0}, {190, 50}, grey);
  eng::RectOf(open.GetGameObject()).Place({0.5f, 1}, {0.5f, 1}, {270, -76}, {190, 50});
  open.OnClick.Add([self] {
    if (self) self->Toggle();
  });
  // Stays hidden until Update finds a bag and a character on foot.
  open.GetGameObject().SetActive(false);
  out.button = &open.GetGameObject();

  eng::GameObject& screen = phone_ui::Panel(root, "TelaMochila", {0.08f, 0.1f, 0.14f, 0.94f});
  eng::RectOf(screen).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 520});
  phone_ui::Label(screen, "Titulo", "Mochila", {0, 225}, {500, 50}, 32).Bold = true;
  out.weight = &phone_ui::Label(screen, "Peso", "", {0, 185}, {500, 30}, 20);
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(screen, "Lista");
  eng::RectOf(scroll.GetGameObject()).Stretch(20, 80, 20, 100);
  if (eng::Image* back = scroll.GetComponent<eng::Image>()) back->Color = {1, 1, 1, 0.04f};
  out.content = &scroll.Content->GetGameObject();
  if (eng::LayoutGroup* layout = out.content->GetComponent<eng::LayoutGroup>()) layout->Spacing = 6;
  phone_ui::Button(screen, "Usar", "Usar", {-190, -222}, {170, 54}, green).OnClick.Add([self] {
    if (self) self->UseSelected();
  });
  phone_ui::Button(screen, "JogarFora", "Jogar fora", {0, -222}, {170, 54}, red).OnClick.Add([self] {
    if (self) self->DropSelected();
  });
  phone_ui::Button(screen, "Fechar", "Fechar", {190, -222}, {170, 54}, grey).OnClick.Add([self] {
    if (self) self->Hide();
  });
  // Starting inactive makes the first Toggle take the Show branch, which fills the list.
  screen.SetActive(false);
  out.screen = &screen;
  return out;
}

}  // namespace game
