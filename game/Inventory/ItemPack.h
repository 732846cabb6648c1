#pragma once
// The item catalogue (content/items/items.json): every item's id is its position in the
// list, on the wire and in stored settings. One for the whole process, read on first use.
// The supermarket's shelf lists the ids it sells.
#include <memory>
#include <vector>

namespace eng {
class Content;
class ContentReader;
}  // namespace eng

namespace game {

class InventoryItem;

class ItemPack {
 public:
  std::vector<std::shared_ptr<const InventoryItem>> items;
  std::vector<int> supermarket;  // ids on the supermarket's shelf

  // The process's catalogue (throws the content's error when the file is wrong).
  static const ItemPack* Instance();
  static ItemPack Load(const eng::ContentReader& r);
  static ItemPack Load(const eng::Content& content);

  // The item of an id, or none for an id outside the catalogue.
  const InventoryItem* GetItemById(int id) const;
};

}  // namespace game
