#pragma once
// The local player's garage vehicles that are in the world: the personal ids requested and
// not yet destroyed, and the spawned vehicle of each. Vehicles enter themselves when their
// placement message arrives and leave when destroyed; the garage reads and fills the same
// tables (per runtime).
#include <cstdint>
#include <map>
#include <set>

#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace game {

class Vehicle;

struct GarageVehicles {
  // personal id -> the spawned vehicle.
  std::map<std::uint16_t, eng::Ref<Vehicle>> allVehicles;
  // Personal ids asked for and not yet destroyed.
  std::set<std::uint16_t> vehiclesSpawned;

  static GarageVehicles& Of(eng::Runtime& rt) { return rt.Static<GarageVehicles>(); }
};

}  // namespace game
