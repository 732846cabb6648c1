#pragma once
// A vehicle's customization: its categories of pieces and its colour zones, in tree order.
// When the placement reaches the owner's device (a garage vehicle) it reads the stored
// state; Save and Load store and restore every category and zone.
#include <vector>

#include "engine/core/Object.h"
#include "game/Vehicles/Vehicle/Vehicle.h"

namespace game {

class Category;
class ColorCategory;
class WheelSpawner;

class VehicleCustomizationController : public eng::Component, public SavedVehiclePart {
 public:
  std::vector<eng::Ref<Category>> categories;
  std::vector<eng::Ref<ColorCategory>> colorCategories;

  std::vector<Category*> GetCategories() const;
  std::vector<ColorCategory*> GetColorCategories() const;
  Vehicle* GetVehicle() const { return GetComponent<Vehicle>(); }
  WheelSpawner* Wheels() const;
  void Load();
  void Save();
  void SaveOwned();
  // The placement: ownership of pieces and the stored state (the owner's device).
  void LoadSaved() override;
  void Awake() override;
};

}  // namespace game
