#pragma once
// The catalogue records of the things a character carries: every item has a name, a weight
// (kg) and a price; food raises hunger, thirst and health when used; a fuel can pours its
// litres (its weight) into the vehicle beside the character. Items are equal when their ids
// (their positions in the catalogue) are equal.
#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace game {

class EntityController;

class InventoryItem {
 public:
  virtual ~InventoryItem() = default;
  std::string name;         // shown to the player
  std::string description;
  int id = 0;
  float weight = 1;         // kg
  float price = 0;
  std::string icon = "builtin:rounded";
  eng::Rgba color = eng::Rgba::White();  // the icon's tint

  bool operator==(const InventoryItem& other) const { return id == other.id; }
};

class UsableInventoryItem : public InventoryItem {
 public:
  int EmoteToUse = -1;  // the emote the character plays when using it (-1: none)
  // Uses the item for `user` (the local player's character); true when it is used up.
  virtual bool Use(EntityController& user) const = 0;
};

class FoodItem final : public UsableInventoryItem {
 public:
  float HungerRefill = 0, ThirstRefill = 0, HealthRefill = 0;  // fractions of a full bar
  bool Use(EntityController& user) const override;
};

class GasCan final : public UsableInventoryItem {
 public:
  // Pours weight litres into the nearest vehicle within 3 m, if the tank has room for
  // them (a driver may top up past the room from the seat).
  bool Use(EntityController& user) const override;
};

}  // namespace game
