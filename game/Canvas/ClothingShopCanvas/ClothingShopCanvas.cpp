/*
 * Builds the clothing shop screen and runs it while it is shown. BuildClothingShopCanvas creates
 * the panel, one row per selector, an optional police row and the save button, then leaves the
 * screen hidden. Each row ties its arrow buttons to a ChangeClothingPiece, which is also listed in
 * the canvas's selectors. Showing the screen hides the objects in objsToHide and refreshes those
 * selectors; hiding it switches the objects back on.
 */
#include "game/Canvas/ClothingShopCanvas/ClothingShopCanvas.h"

#include <fmt/format.h>

#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/ClothingSystem/ChangeClothingPiece.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/ClothingSystem/WardrobeContent.h"
#include "game/Menu/MenuStyle.h"

namespace game {

// NumberOfElements is no real category and gives an empty label. With no default branch, a
// compiler that checks enum switches can point out a category added without a label.
std::string_view shop_text::CategoryLabel(ClothingCategory c) {
  switch (c) {
    case ClothingCategory::Hair: return "Cabelo";
    case ClothingCategory::Beard: return "Barba";
    case ClothingCategory::Hat: return "Chapéu";
    case ClothingCategory::EyesAcessory: return "Óculos";
    case ClothingCategory::MouthAcessory: return "Máscara";
    case ClothingCategory::NeckAcessory: return "Colar";
    case ClothingCategory::Shirt: return "Camisa";
    case ClothingCategory::Vest: return "Colete";
    case ClothingCategory::Jacket: return "Jaqueta";
    case ClothingCategory::RightWristAcessory: return "Pulso direito";
    case ClothingCategory::LeftWristAcessory: return "Pulso esquerdo";
    case ClothingCategory::Gloves: return "Luvas";
    case ClothingCategory::Backpack: return "Mochila";
    case ClothingCategory::Bottom: return "Calça";
    case ClothingCategory::Shoes: return "Calçados";
    case ClothingCategory::HelmetRocam: return "Capacete";
    case ClothingCategory::NumberOfElements: break;
  }
  return "";
}

void ClothingShopCanvas::Awake() { InstanceSlot() = this; }

void ClothingShopCanvas::OnDestroy() {
  // Clears the slot only while it still points here, so a screen built later keeps its place.
  if (InstanceSlot().Get() == this) InstanceSlot().Reset();
}

void ClothingShopCanvas::OnEnable() {
  for (auto& o : objsToHide)
    if (eng::GameObject* go = o.Get()) go->SetActive(false);
  Refresh();
}

void ClothingShopCanvas::OnDisable() {
  for (auto& o : objsToHide)
    if (eng::GameObject* go = o.Get()) go->SetActive(true);
}

void ClothingShopCanvas::Refresh() {
  for (auto& s : selectors)
    if (ChangeClothingPiece* c = s.Get()) c->Refresh();
}

// The first match wins. The police selector also uses Vest but is added last, so an ordinary vest
// selector is found before it.
ChangeClothingPiece* ClothingShopCanvas::SelectorOf(ClothingCategory category) const {
  for (const auto& s : selectors)
    if (ChangeClothingPiece* c = s.Get(); c && c->categoryToChange == category) return c;
  return nullptr;
}

namespace {

constexpr float kRowHeight = 54;
constexpr float kPanelWidth = 860;

eng::Button& Arrow(eng::GameObject& row, std::string name, std::string_view label, float x) {
  eng::Button& b = menu_style::SecondaryButton(row, std::move(name), label, {x, 0}, {52, 46});
  return b;
}

// A selector's row; its buttons are named after `key` ("PecaSeguinteShirt", ...).
ChangeClothingPiece& Row(eng::GameObject& panel, int index, std::string_view label, std::string_view key,
                         ChangeClothingPiece& selector, float top) {
  eng::RectTransform& rect = eng::ui::CreateElement(panel, fmt::format("Linha {}", key));
  // With top at -177, the row of index 2 sits at y = -177 - 2 * 54 = -285. It is 820 wide and 48
  // high, which leaves a gap of 6 between rows.
  rect.Place({0.5f, 1}, {0.5f, 0.5f}, {0, top - index * kRowHeight}, {kPanelWidth - 40, kRowHeight - 6});
  eng::GameObject& row = rect.GetGameObject();
  eng::Text& title = menu_style::Label(row, "Categoria", label, {-300, 0}, {200, 46}, 26, menu_style::kMuted);
  title.Alignment = eng::TextAnchor::MiddleLeft;
  eng::Button& prev = Arrow(row, fmt::format("PecaAnterior{}", key), "<", -165);
  eng::Text& piece = menu_style::Label(row, "Peca", "", {-20, 0}, {230, 46}, 26);
  eng::Button& next = Arrow(row, fmt::format("PecaSeguinte{}", key), ">", 125);
  eng::Button& prevTex = Arrow(row, fmt::format("TexturaAnterior{}", key), "<", 185);
  eng::Text& texture = menu_style::Label(row, "Textura", "", {295, 0}, {160, 46}, 24, menu_style::kMuted);
  eng::Button& nextTex = Arrow(row, fmt::format("TexturaSeguinte{}", key), ">", 405);
  selector.c = &piece;
  selector.s = &texture;
  // The handlers capture the selector by reference, so it must live as long as the buttons can be
  // clicked; its holder object sits under the same panel as the row.
  prev.OnClick.Add([&selector] { selector.MoveIndexSelected(-1); });
  next.OnClick.Add([&selector] { selector.MoveIndexSelected(1); });
  prevTex.OnClick.Add([&selector] { selector.MoveIndexTexture(-1); });
  nextTex.OnClick.Add([&selector] { selector.MoveIndexTexture(1); });
  return selector;
}

}  // namespace

ClothingShopCanvas& BuildClothingShopCanvas(eng::Runtime& rt, eng::GameObject& hud, const ClothingShopSettings& shop) {
  eng::RectTransform& screenRect = eng::ui::CreateElement(hud, "LojaDeRoupas");
  screenRect.Stretch();
  eng::GameObject& screen = screenRect.GetGameObject();
  ClothingShopCanvas& canvas = screen.AddComponent<ClothingShopCanvas>();
  // Known at once: the screen starts hidden, so it does not wake before it is first shown.
  ClothingShopCanvas::SetInstance(&canvas);

  const int rows = static_cast<int>(shop.selectors.size()) + (shop.policeSelector ? 1 : 0);
  // 150 for the titles and 110 for the save button frame the rows: three selectors plus the police
  // row give 150 + 4 * 54 + 110 = 476.
  const float height = 150 + rows * kRowHeight + 110;
  eng::Image& panel = menu_style::Panel(screen, "Provador", {1, 0.5f}, {-kPanelWidth / 2 - 30, 0}, {kPanelWidth, height});
  eng::GameObject& p = panel.GetGameObject();
  menu_style::Label(p, "Titulo", shop_text::kTitle, {0, height / 2 - 45}, {kPanelWidth - 60, 56}, menu_style::kTitleText)
      .Bold = true;
  menu_style::Label(p, "Subtitulo", shop_text::kSubtitle, {0, height / 2 - 95}, {kPanelWidth - 60, 40}, 24,
                    menu_style::kMuted);
  // The middle of the first row, -150 - 27 = -177, so that row begins right below the title area.
  const float top = -150 - kRowHeight / 2;
  int index = 0;
  for (const ShopSelector& sel : shop.selectors) {
    eng::GameObject& holder = rt.CreateObject(fmt::format("Seletor {}", ClothingCategoryName(sel.category)), &p.GetTransform());
    ChangeClothingPiece& c = holder.AddComponent<ChangeClothingPiece>();
    c.categoryToChange = sel.category;
    c.canRemove = sel.canRemove;
    // The running index places each row under the last, and the police row carries on from it.
    Row(p, index++, shop_text::CategoryLabel(sel.category), ClothingCategoryName(sel.category), c, top);
    canvas.selectors.emplace_back(&c);
  }
  if (shop.policeSelector) {
    eng::GameObject& holder = rt.CreateObject("Seletor Policia", &p.GetTransform());
    ChangeClothingPiecePolice& c = holder.AddComponent<ChangeClothingPiecePolice>();
    // The police row works on the vest category, with its own component type and its own rule for
    // removing the piece.
    c.categoryToChange = ClothingCategory::Vest;
    c.canRemove = shop.policeCanRemove;
    Row(p, index++, shop_text::kPolice, "Policia", c, top);
    canvas.selectors.emplace_back(&c);
  }
  // Measured from the panel's middle, this lies 60 above the bottom edge; at 76 high the button
  // reaches 98, inside the 110 kept free for it.
  eng::Button& save = menu_style::PrimaryButton(p, "SalvarESair", shop_text::kSaveAndExit, {0, -height / 2 + 60},
                                                {360, 76});
  save.OnClick.Add([] {
    // The blip is looked up at the click rather than captured, since the screen is built once and
    // the current blip is known only then. With none, the click does nothing.
    if (ClothingShopBlip* blip = ClothingShopBlip::Current()) blip->SaveAndExit();
  });
  canvas.saveAndExit = &save;
  // Hidden only after everything is in place; showing it later runs OnEnable, which fills in the
  // rows through Refresh.
  screen.SetActive(false);
  return canvas;
}

}  // namespace game
