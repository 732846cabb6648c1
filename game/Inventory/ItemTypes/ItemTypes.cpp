/*
 * Defines what using food and a fuel can does to the character; the result tells
 * Inventory::UseItem whether to remove the piece.
 */
#include <algorithm>

#include "engine/core/Transform.h"
#include "game/Entities/EntityController.h"
#include "game/Entities/Human/Player/Player.h"
#include "game/Inventory/InventoryItem.h"
#include "game/StateMachine/EntityStateMachine/HumanStateMachine/HumanStates.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

// Health applies to any entity, hunger and thirst only to a Player. The food is used up even when
// the bars are full.
bool FoodItem::Use(EntityController& user) const {
  user.SetHealth(user.Health() + HealthRefill);
  if (Player* p = user.GetComponent<Player>()) {
    p->SetHunger(p->Hunger() + HungerRefill);
    p->SetThirst(p->Thirst() + ThirstRefill);
  }
  return true;
}

bool GasCan::Use(EntityController& user) const {
  Vehicle* v = user.NearestVehicle();
  if (!v || v->IsDestroying() || !v->IsSpawned()) return false;
  if (eng::Vec3::Distance(v->GetTransform().Position(), user.GetTransform().Position()) > 3.0f) return false;
  const float capacity = v->FuelCapacity();
  const float litres = weight;
  const HumanStateMachineBase* sm = user.HumanStateMachine();
  const bool onFoot = !sm || sm->CurrentState() == HumanStates::Default;
  // With a 50 litre tank and a 10 litre can, a character on foot is refused above 40 litres.
  if (std::clamp(v->NV_FuelAmount.Value(), 0.0f, 1.0f) * capacity > capacity - litres && onFoot) return false;
  // Sent as a fraction of the tank: 10 / 50 gives 0.2.
  v->AddFuelServerRpc(litres / capacity);
  return true;
}

}  // namespace game
