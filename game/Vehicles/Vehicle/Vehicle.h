#pragma once
// A vehicle as the characters see it: what boarding, culling and being thrown off need. The
// vehicle itself (body, engine, seats, replication) implements it.
#include <cstdint>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkTypes.h"

namespace game {

class EntityController;
class Seat;

enum class VehicleKind : std::uint8_t { Car, Motorcycle };

// Who owns the vehicle as property (the player who spawned it), not necessarily its current
// network owner. Wire layout: hasOwner (1 byte), Owner (uint64, 8 bytes little-endian).
struct VehicleOwnership {
  bool hasOwner = false;
  std::uint64_t Owner = 0;

  template <typename S>
  void Serialize(S& s) {
    s(hasOwner);
    s(Owner);
  }
  bool operator==(const VehicleOwnership&) const = default;
};

class Vehicle : public eng::NetworkBehaviour {
 public:
  virtual VehicleKind Kind() const = 0;
  // The free seat a character who wants to enter should walk to, or none.
  virtual Seat* FindClosestSeatNonOccupied(EntityController& entity) = 0;
  // The replicated proprietor record (OwnershipSettings).
  virtual VehicleOwnership GetOwnershipSettings() const = 0;
  // Velocity of the vehicle's body (m/s, world).
  virtual eng::Vec3 BodyVelocity() const = 0;

  // Raised by the vehicle, with itself, when it is destroyed.
  eng::Event<Vehicle*> OnDestroyed;
};

}  // namespace game
