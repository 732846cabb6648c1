/*
 * Holds the bag's rules and its storage. Adding and removing a piece both change `items`, then
 * save, then raise OnInventoryChanged, so listeners run after the new state has been written.
 * Update calls Load once, when the component turns out to sit on the local player's character;
 * Save and Load do nothing on other characters.
 */
#include "game/Inventory/Inventory.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/device/Device.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Inventory/InventoryItem.h"
#include "game/Inventory/ItemPack.h"
#include "game/Online/ServerInstanceManager.h"

namespace game {
namespace {

eng::StoredSettings* Settings(eng::Runtime& rt) {
  eng::Device* device = rt.GetSubsystem<eng::Device>();
  return device ? &device->Settings() : nullptr;
}

// Ends every storage key, which gives each game mode its own stored bag.
std::string Mode() { return std::string(GameModeName(ServerInstanceManager::CurrentConfig().GameMode)); }

}  // namespace

Inventory* Inventory::Local() {
  Player* p = Player::Owner();
  return p ? p->GetComponent<Inventory>() : nullptr;
}

bool Inventory::IsLocalPlayers() const {
  const Player* p = Player::Owner();
  return p && &p->GetGameObject() == &GetGameObject();
}

float Inventory::Carrying() const {
  const ItemPack* pack = ItemPack::Instance();
  float sum = 0;
  for (const auto& [id, count] : items)
    if (const InventoryItem* item = pack->GetItemById(id)) sum += item->weight * static_cast<float>(count);
  return sum;
}

int Inventory::CountOf(int id) const {
  auto it = items.find(id);
  return it == items.end() ? 0 : it->second;
}

// The small tolerance absorbs float rounding in the summed weights, so an item that exactly fills
// the bag is still accepted.
bool Inventory::Fits(const InventoryItem& item) const {
  return item.weight <= Capacity() - Carrying() + 1e-4f && CountOf(item.id) < kMaxItemCount;
}

bool Inventory::AddItem(const InventoryItem& item) {
  if (!ItemPack::Instance()->GetItemById(item.id) || !Fits(item)) return false;
  ++items[item.id];
  Save();
  OnInventoryChanged.Raise();
  return true;
}

// An item that is not held causes no save and no event. The entry goes when its count reaches 0.
void Inventory::RemoveItem(const InventoryItem& item) {
  auto it = items.find(item.id);
  if (it == items.end()) return;
  if (--it->second <= 0) items.erase(it);
  Save();
  OnInventoryChanged.Raise();
}

// Looks the item up again by id, so the catalogue's record decides whether it is usable. When Use
// returns false the piece stays in the bag.
bool Inventory::UseItem(const InventoryItem& item) {
  if (CountOf(item.id) <= 0) return false;
  const auto* usable = dynamic_cast<const UsableInventoryItem*>(ItemPack::Instance()->GetItemById(item.id));
  EntityController* user = GetComponent<EntityController>();
  if (!usable || !user || !usable->Use(*user)) return false;
  // Emotes are played by the emote system when it is there; the item is used either way.
  RemoveItem(item);
  return true;
}

// Entries are numbered in id order: a bag of {2: 3, 5: 1} stores the amount 2, then id 2 with
// count 3 as entry 0 and id 5 with count 1 as entry 1. Keys left from a longer bag stay stored,
// but Load stops at the amount.
void Inventory::Save() {
  if (!IsLocalPlayers()) return;
  eng::StoredSettings* s = Settings(GetRuntime());
  if (!s) return;
  std::erase_if(items, [](const auto& e) { return e.second <= 0; });
  const std::string mode = Mode();
  s->SetInt("InventoryItemAmount" + mode, static_cast<int>(items.size()));
  int i = 0;
  for (const auto& [id, count] : items) {
    s->SetInt("InventoryItem" + std::to_string(i) + mode, id);
    s->SetInt("InventoryItemAmount" + std::to_string(i) + mode, count);
    ++i;
  }
}

void Inventory::Load() {
  if (!IsLocalPlayers()) return;
  const eng::StoredSettings* s = Settings(GetRuntime());
  if (!s) return;
  const ItemPack* pack = ItemPack::Instance();
  const std::string mode = Mode();
  int entries = s->GetInt("InventoryItemAmount" + mode, static_cast<int>(items.size()));
  if (entries < 0 || entries > kMaxInventoryEntries) {
    eng::Log::Error("inventory: {} stored entries; reading at most {}", entries, kMaxInventoryEntries);
    entries = std::clamp(entries, 0, kMaxInventoryEntries);
  }
  for (int i = 0; i < entries; ++i) {
    const int id = s->GetInt("InventoryItem" + std::to_string(i) + mode, -1);
    const InventoryItem* item = pack->GetItemById(id);
    if (!item) {
      eng::Log::Error("inventory: stored entry {} names item {}, which the catalogue does not have; skipped", i, id);
      continue;
    }
    int count = s->GetInt("InventoryItemAmount" + std::to_string(i) + mode, 0);
    if (count < 1) continue;
    // Carrying grows as entries are accepted, so earlier entries get the room first. With 25 kg
    // capacity, 24 kg carried and 0.4 kg a piece, 1.0001 / 0.4 is cut to 2, and a stored count of
    // 5 becomes 2.
    const int room = static_cast<int>((Capacity() - Carrying() + 1e-4f) / item->weight);
    // CountOf makes repeated entries of one id share the limit. Raising a negative room to 0 keeps
    // the clamp's bounds in order.
    const int bounded = std::clamp(std::min(count, kMaxItemCount - CountOf(id)), 0, std::max(room, 0));
    if (bounded != count)
      eng::Log::Error("inventory: stored entry {} holds {} of item {}; {} are kept", i, count, id, bounded);
    if (bounded > 0) items[id] += bounded;
  }
  OnInventoryChanged.Raise();
}

void Inventory::Update() {
  // The bag is read once its character is known to be the local player's.
  if (loaded_ || !IsLocalPlayers()) return;
  // Set before the call, so Load runs once from here even if it returns early.
  loaded_ = true;
  Load();
}

}  // namespace game
