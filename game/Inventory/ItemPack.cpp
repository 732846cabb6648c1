/*
 * Turns the item list into typed records and hands them out by id. Load picks the class from each
 * entry's kind, fills the shared fields and then reads the shelf; Instance keeps one loaded pack
 * for the process.
 */
#include "game/Inventory/ItemPack.h"

#include <mutex>

#include "engine/content/Content.h"
#include "engine/content/ContentReader.h"
#include "game/Inventory/InventoryItem.h"

namespace game {

ItemPack ItemPack::Load(const eng::ContentReader& r) {
  using eng::NumberRange;
  ItemPack pack;
  for (const eng::ContentReader& e : r.Array("items", 1)) {
    std::string kind = "item";
    e.OptionalOneOf("kind", kind, {"item", "food", "gasCan"});
    std::shared_ptr<InventoryItem> item;
    if (kind == "food") {
      auto food = std::make_shared<FoodItem>();
      e.Optional("hunger", food->HungerRefill, NumberRange::Between(0, 1));
      e.Optional("thirst", food->ThirstRefill, NumberRange::Between(0, 1));
      e.Optional("health", food->HealthRefill, NumberRange::Between(0, 1));
      e.Optional("emote", food->EmoteToUse, NumberRange::Between(-1, 1000));
      item = food;
    } else if (kind == "gasCan") {
      item = std::make_shared<GasCan>();
    } else {
      item = std::make_shared<InventoryItem>();
    }
    e.Read("name", item->name);
    e.Optional("description", item->description);
    // Inventory::Load divides by the weight, so it must be above zero.
    e.Optional("weight", item->weight, NumberRange::Positive());
    e.Read("price", item->price, NumberRange::NonNegative());
    e.Optional("icon", item->icon);
    if (std::string hex; e.Optional("color", hex) && !eng::Rgba::FromHex(hex.c_str(), item->color))
      e.FailAt("color", "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\"");
    // Taken before the push, so the id equals the index the item is about to get, starting at 0.
    item->id = static_cast<int>(pack.items.size());
    e.RejectUnknownFields();
    pack.items.push_back(std::move(item));
  }
  // Read after the items because their number sets the range: with 12 items, ids 0 to 11 pass.
  for (const eng::ContentReader& e : r.Array("supermarket"))
    pack.supermarket.push_back(e.AsInt(NumberRange::Between(0, static_cast<double>(pack.items.size()) - 1)));
  r.RejectUnknownFields();
  return pack;
}

ItemPack ItemPack::Load(const eng::Content& content) { return Load(content.LoadJson("items/items.json").Reader()); }

// Threads that arrive during the first load wait for it. If loading throws, the flag stays unset
// and the next call tries again.
const ItemPack* ItemPack::Instance() {
  static std::once_flag once;
  static std::unique_ptr<ItemPack> pack;
  std::call_once(once, [] { pack = std::make_unique<ItemPack>(Load(eng::Content())); });
  return pack.get();
}

// The negative test comes before the cast, which would turn -1 into a huge index.
const InventoryItem* ItemPack::GetItemById(int id) const {
  if (id < 0 || static_cast<std::size_t>(id) >= items.size()) return nullptr;
  return items[static_cast<std::size_t>(id)].get();
}

}  // namespace game
