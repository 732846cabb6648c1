#pragma once
// The garage's part of a world: the GarageController, the garage at the dealership (its
// delivery spot and display spots; in a world without the city, three spots beside the
// spawn point) and the counter where the garage and dealership screens open.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace eng {
class Runtime;
}

namespace game {

struct CityLayout;
class GarageController;

// Catalogue names a player owns on a fresh install.
inline const std::vector<std::string>& InitialGarageVehicles() {
  static const std::vector<std::string> names{"Sabia"};
  return names;
}

struct GarageWorld {
  GarageController* controller = nullptr;
  eng::Vec3 counter;
};

// `city` may be null (then the spots stand beside `spawn`). With `screens` the counter opens
// the garage canvas.
GarageWorld BuildGarageWorld(eng::Runtime& rt, const CityLayout* city, eng::Vec3 spawn, bool screens);

}  // namespace game
