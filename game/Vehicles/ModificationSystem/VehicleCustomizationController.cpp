/*
 * Gathers the piece categories and colour zones found in the vehicle's object tree and passes
 * loads and saves on to them, pieces before colours. Awake fills the two lists, and the getters
 * turn them into plain pointers, leaving out references that no longer resolve.
 */
#include "game/Vehicles/ModificationSystem/VehicleCustomizationController.h"

#include "game/Vehicles/ModificationSystem/Category.h"
#include "game/Vehicles/ModificationSystem/Colors/ColorCategory.h"
#include "game/Vehicles/Vehicle/Car/WheelSpawner.h"

namespace game {

void VehicleCustomizationController::Awake() {
  // A list that already has entries is kept as it is; the tree is searched only for an empty one.
  if (categories.empty())
    for (Category* c : GetGameObject().GetComponentsInChildren<Category>(true)) categories.emplace_back(c);
  if (colorCategories.empty())
    for (ColorCategory* c : GetGameObject().GetComponentsInChildren<ColorCategory>(true)) colorCategories.emplace_back(c);
}

std::vector<Category*> VehicleCustomizationController::GetCategories() const {
  std::vector<Category*> out;
  for (const auto& r : categories)
    if (Category* c = r.Get()) out.push_back(c);
  return out;
}

std::vector<ColorCategory*> VehicleCustomizationController::GetColorCategories() const {
  std::vector<ColorCategory*> out;
  for (const auto& r : colorCategories)
    if (ColorCategory* c = r.Get()) out.push_back(c);
  return out;
}

WheelSpawner* VehicleCustomizationController::Wheels() const { return GetComponent<WheelSpawner>(); }

void VehicleCustomizationController::Load() {
  for (Category* c : GetCategories()) c->Load();
  for (ColorCategory* c : GetColorCategories()) c->Load();
}

void VehicleCustomizationController::Save() {
  for (Category* c : GetCategories()) c->Save();
  for (ColorCategory* c : GetColorCategories()) c->Save();
}

// Goes through the piece categories only; colour zones are not stored by this call.
void VehicleCustomizationController::SaveOwned() {
  for (Category* c : GetCategories()) c->SaveOwned();
}

void VehicleCustomizationController::LoadSaved() {
  // Ownership comes first, so each category's Load runs with its ownership already read.
  for (Category* c : GetCategories()) c->LoadOwnership();
  Load();
}

}  // namespace game
