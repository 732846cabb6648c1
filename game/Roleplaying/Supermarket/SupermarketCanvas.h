#pragma once
// The supermarket: the counter (MarketPoint, for people on foot) opens the shop's screen,
// which offers the shelf's items with their weight, price ("C0") and how many the player
// carries ("Você tem: 2"), and closes when the player walks away or is no longer on foot.
//
// A purchase is checked against the bag before anything is paid: a full bag keeps the
// money and the item is not bought.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;
class Inventory;
class InventoryItem;

inline constexpr std::string_view kSupermarketPixSender = "Supermercado";

// Pays for one item and puts it in the bag; false (nothing paid, nothing added) when it does
// not fit or the balance is short.
bool BuyItem(Inventory& bag, const InventoryItem& item, std::string_view seller = kSupermarketPixSender);

class SupermarketCanvas : public eng::Component {
 public:
  eng::Ref<eng::GameObject> screen, list;
  // Item ids the counter sells.
  std::vector<int> itemsSelling;

  static SupermarketCanvas* Instance();
  void Show();
  void Hide();
  void Rebuild();
  // The counter: open on arrival, close on leaving.
  void SetAtCounter(bool present);

  void Update() override;
  void OnDestroy() override;

 private:
  eng::ListenerId inventoryListener_ = 0;
  eng::Ref<Inventory> watched_;
};

// Builds the screen (hidden) and the counter of the city's supermarket (or one beside
// `spawn` without a city).
SupermarketCanvas& BuildSupermarket(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn);

}  // namespace game
