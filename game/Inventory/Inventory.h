#pragma once
// What a player's character carries: a weight-limited bag of catalogue items (ItemPack),
// kept on the player's own device and stored under "InventoryItemAmount" + mode (the number
// of entries), "InventoryItem" + i + mode (the id of entry i) and "InventoryItemAmount" + i
// + mode (its count). Only the local player's own character loads and stores it.
//
// What is read back is checked: an id the catalogue does not have is skipped, a count
// below 1 drops the entry, a count is bounded to kMaxItemCount and to what the bag's
// capacity still holds, and at most kMaxInventoryEntries entries are read.
#include <map>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace game {

class InventoryItem;

inline constexpr int kMaxItemCount = 999;
inline constexpr int kMaxInventoryEntries = 256;

class Inventory : public eng::Component {
 public:
  float capacityMultiplier = 1;
  float capacity = 25;  // kg
  // item id -> count, in id order.
  std::map<int, int> items;
  eng::Event<> OnInventoryChanged;

  float Capacity() const { return capacity * capacityMultiplier; }
  float Carrying() const;
  int CountOf(int id) const;

  // The local player's own character's bag, or none.
  static Inventory* Local();

  // Adds one; false (nothing changes) when the item weighs more than the room left.
  bool AddItem(const InventoryItem& item);
  // Whether one more of the item fits.
  bool Fits(const InventoryItem& item) const;
  void RemoveItem(const InventoryItem& item);
  // Uses one held usable item; removed when used up. False when nothing happened.
  bool UseItem(const InventoryItem& item);
  void Save();
  void Load();

  void Update() override;

 private:
  bool IsLocalPlayers() const;
  bool loaded_ = false;
};

}  // namespace game
