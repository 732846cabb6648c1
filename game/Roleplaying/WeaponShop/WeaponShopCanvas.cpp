/*
 * Sells weapons and ammunition from a list that a counter in the world opens. The counter's
 * callback reaches the canvas through the per-runtime slot; Show records the player's state and
 * draws the rows, and Update hides the screen when that state changes or the character is not on
 * foot. A click runs BuyWeapon or BuyAmmo, which check with the combat controller, take the money
 * and then hand over the goods, and the list is redrawn afterwards. BuildWeaponShop picks the
 * counter's place and fills the offers, so it must run before the rest has anything to show.
 */
#include "game/Roleplaying/WeaponShop/WeaponShopCanvas.h"

#include <limits>

#include "engine/core/Runtime.h"
#include "engine/core/Transform.h"
#include "engine/ui/UiFactory.h"
#include "game/ClothingSystem/ClothingShopBlip.h"
#include "game/Combat/CombatController.h"
#include "game/Combat/WeaponCatalogue.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Enviroment/City/CityLayout.h"
#include "game/GarageSystem/Canvas/GarageCanvas.h"
#include "game/MoneySystem/MoneyController.h"
#include "game/PhoneSystem/PhoneScreen.h"
#include "game/Roleplaying/ServicePlace.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"

namespace game {
namespace {

struct Tag {};
eng::Ref<WeaponShopCanvas>& Slot() { return eng::PerRuntime<eng::Ref<WeaponShopCanvas>, Tag>(); }

// Gives -1 when the player, its controller or its state machine is missing. Losing one of them
// while the screen is open therefore counts as a change of state and closes it.
int LocalState() {
  Player* p = Player::Owner();
  EntityController* e = p ? p->EntityController() : nullptr;
  const HumanStateMachineBase* sm = e ? e->HumanStateMachine() : nullptr;
  return sm ? static_cast<int>(sm->CurrentState()) : -1;
}

}  // namespace

bool BuyWeapon(const SellWeapon& offer) {
  CombatController* c = CombatController::OfLocalPlayer();
  // Ownership is checked before the payment, so a second click on a weapon already bought costs
  // nothing. Owns is asked only about an id that IsWeapon has accepted.
  if (!c || !c->IsWeapon(offer.id) || c->Owns(offer.id)) return false;
  if (!MoneyController::RemoveMoney(Pix{std::string(kWeaponDealerPixSender), offer.price})) return false;
  return c->AddWeapon(offer.id);
}

bool BuyAmmo(const SellAmmo& offer) {
  CombatController* c = CombatController::OfLocalPlayer();
  // An amount of zero or less is refused before the payment. Nothing here looks at what the player
  // already holds, so the same offer can be bought repeatedly.
  if (!c || !CombatController::IsAmmoType(offer.type) || offer.amount <= 0) return false;
  if (!MoneyController::RemoveMoney(Pix{std::string(kWeaponDealerPixSender), offer.price})) return false;
  return c->AddAmmo(offer.type, offer.amount);
}

WeaponShopCanvas* WeaponShopCanvas::Instance() { return Slot().Get(); }

void WeaponShopCanvas::OnDestroy() {
  // Leaves the slot alone if a newer canvas has taken it.
  if (Slot().Get() == this) Slot() = nullptr;
}

void WeaponShopCanvas::SetAtCounter(bool present) {
  if (present)
    Show();
  else
    Hide();
}

void WeaponShopCanvas::Show() {
  if (!screen || !ServicePlace::CharacterOnFoot()) return;
  screen->SetActive(true);
  // Must be taken at opening: Update compares against it, and a value left from an earlier visit
  // could close the screen at once.
  openedState = LocalState();
  Rebuild();
}

void WeaponShopCanvas::Hide() {
  if (screen && screen->ActiveSelf()) screen->SetActive(false);
}

void WeaponShopCanvas::Update() {
  if (screen && screen->ActiveSelf() && (!ServicePlace::CharacterOnFoot() || LocalState() != openedState)) Hide();
}

void WeaponShopCanvas::Rebuild() {
  eng::GameObject* l = list.Get();
  if (!l) return;
  eng::Transform& t = l->GetTransform();
  // Counts down because SetParent(nullptr) removes the child from the list being walked; counting
  // up would skip every second row.
  for (int i = t.ChildCount() - 1; i >= 0; --i) {
    eng::GameObject& child = t.GetChild(i)->GetGameObject();
    child.SetActive(false);
    child.GetTransform().SetParent(nullptr);
    GetRuntime().Destroy(&child);
  }
  const WeaponCatalogue* catalogue = WeaponCatalogue::Of(GetRuntime());
  const CombatController* combat = CombatController::OfLocalPlayer();
  eng::Ref<WeaponShopCanvas> self(this);
  // Adds one row with name and price, and a button only if it is buyable. The text columns span 16
  // to 346 and 360 to 510.
  auto row = [&](const std::string& name, const std::string& label, float price, bool buyable,
                 std::function<void()> buy) {
    eng::GameObject& r = eng::ui::CreateElement(*l, name).GetGameObject();
    eng::RectOf(r).SizeDelta = {0, 60};
    eng::Image& back = r.AddComponent<eng::Image>();
    back.Sprite = "builtin:rounded";
    back.Color = {1, 1, 1, 0.1f};
    back.RaycastTarget = false;
    // Both tuples must have exactly the same type for the braced list to compile, so the texts are
    // both std::string and the numbers all carry an f.
    for (auto [n, text, left, width] : {std::tuple{"Nome", label, 16.0f, 330.0f},
                                        std::tuple{"Preco", CurrencyNoDecimals(price), 360.0f, 150.0f}}) {
      eng::Text& x = eng::ui::CreateText(r, n, text, 20, phone_ui::Ink());
      eng::RectOf(x.GetGameObject()).Place({0, 0.5f}, {0, 0.5f}, {left, 0}, {width, 40});
      x.Alignment = eng::TextAnchor::MiddleLeft;
      x.RaycastTarget = false;
    }
    if (!buyable) return;
    eng::Button& b = phone_ui::Button(r, "Comprar", "Comprar", {0, 0}, {120, 44}, {0.16f, 0.55f, 0.42f, 1});
    eng::RectOf(b.GetGameObject()).Place({1, 0.5f}, {1, 0.5f}, {-10, 0}, {120, 44});
    // Redraws after each click, whether or not the purchase went through, because no listener
    // follows the combat controller here. This is how a weapon just bought loses its button. The
    // canvas is tested after buy(), in case it went away meanwhile.
    b.OnClick.Add([self, buy] {
      buy();
      if (self) self->Rebuild();
    });
  };
  for (const SellWeapon& w : weapons) {
    // An offer without a catalogue entry has no name to show and gets no row: with five weapons,
    // ids 0 to 4 pass. Without a catalogue the list holds ammunition only.
    if (!catalogue || w.id < 0 || static_cast<std::size_t>(w.id) >= catalogue->weapons.size()) continue;
    // The offer is captured by value, so the button does not depend on the weapons vector staying
    // unchanged.
    row("Arma" + std::to_string(w.id), catalogue->weapons[static_cast<std::size_t>(w.id)].name, w.price,
        combat && !combat->Owns(w.id), [w] { BuyWeapon(w); });
  }
  // These rows need no catalogue. The default pistol offer reads "Munição de Pistol (30)", and its
  // button is there whenever a combat controller exists.
  for (const SellAmmo& a : ammo)
    row("Municao" + std::string(AmmoTypeName(a.type)),
        "Munição de " + std::string(AmmoTypeName(a.type)) + " (" + std::to_string(a.amount) + ")", a.price,
        combat != nullptr, [a] { BuyAmmo(a); });
}

WeaponShopCanvas& BuildWeaponShop(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn) {
  // Also the result in a city where no door passes the tests below.
  eng::Vec3 counter = spawn + eng::Vec3(-10, 0, 58);
  if (city) {
    // A shop door of a plain building, towards the south-west of the praça and clear of the
    // clothing shop and of the lots.
    std::vector<eng::Vec3> avoid;
    // Finds only the blips that exist by now, so clothing shops have to be built earlier to be
    // kept clear of.
    for (ClothingShopBlip* b : rt.FindObjectsOfType<ClothingShopBlip>(true)) avoid.push_back(b->GetTransform().Position());
    for (const CityLot& lot : city->Lots) avoid.push_back(lot.Entrance.Position);
    const eng::Vec3 wanted{-60, 0, 60};
    float best = std::numeric_limits<float>::max();
    for (const CityBuilding& b : city->Buildings) {
      // A building tied to a lot is no candidate.
      if (b.Lot >= 0) continue;
      bool clear = true;
      // One point nearer than 25 rules the door out; a distance of exactly 25 still passes.
      for (const eng::Vec3& a : avoid)
        if (eng::Vec3::Distance(a, b.Door) < 25) clear = false;
      const float d = eng::Vec3::Distance(b.Door, wanted);
      // The comma makes both assignments depend on the if. Clear doors at distances 40, 30 and 30
      // leave the second chosen, since a tie does not replace it.
      if (clear && d < best) best = d, counter = b.Door;
    }
  }
  eng::Canvas& canvas = eng::ui::CreateCanvas(rt, "Armas", 27);
  eng::GameObject& root = canvas.GetGameObject();
  WeaponShopCanvas& out = root.AddComponent<WeaponShopCanvas>();
  Slot() = &out;
  // Offer ids are catalogue indices, which is what Rebuild looks names up by. The catalogue must
  // be present now, or no weapons are offered.
  if (const WeaponCatalogue* catalogue = WeaponCatalogue::Of(rt))
    for (std::size_t i = 0; i < catalogue->weapons.size(); ++i) out.weapons.push_back({static_cast<int>(i), 40000});
  // One offer of 30 for 300 per kind; the cast relies on the AmmoType values running from 0
  // without gaps.
  for (int t = 0; t < kAmmoTypeCount; ++t) out.ammo.push_back({static_cast<AmmoType>(t), 30, 300});
  eng::GameObject& screen = phone_ui::Panel(root, "TelaArmas", {0.08f, 0.1f, 0.14f, 0.94f});
  eng::RectOf(screen).Place({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {680, 540});
  phone_ui::Label(screen, "Titulo", "Armas do Valquim", {0, 235}, {600, 50}, 32).Bold = true;
  eng::ScrollRect& scroll = eng::ui::CreateScrollView(screen, "Lista");
  eng::RectOf(scroll.GetGameObject()).Stretch(20, 80, 20, 70);
  if (eng::Image* back = scroll.GetComponent<eng::Image>()) back->Color = {1, 1, 1, 0.04f};
  out.list = &scroll.Content->GetGameObject();
  if (eng::LayoutGroup* layout = out.list->GetComponent<eng::LayoutGroup>()) layout->Spacing = 8;
  eng::Ref<WeaponShopCanvas> self(&out);
  phone_ui::Button(screen, "Fechar", "Fechar", {0, -232}, {200, 54}, {0.3f, 0.33f, 0.4f, 1}).OnClick.Add([self] {
    if (self) self->Hide();
  });
  screen.SetActive(false);
  // Set before the counter exists, because its callback leads to Show, which does nothing without
  // a screen.
  out.screen = &screen;
  rt.Build("Balcao do Valquim", [&](eng::GameObject& go) {
    go.GetTransform().SetPosition(counter);
    ServicePlace& place = go.AddComponent<ServicePlace>();
    place.radius = 1.5f;
    place.leaveRadius = 2.5f;
    place.onPresence = [](bool present) {
      if (WeaponShopCanvas* c = WeaponShopCanvas::Instance()) c->SetAtCounter(present);
    };
  });
  return out;
}

}  // namespace game
