#pragma once
// A unit of the host's visibility culling. Every culling unit (a character, a vehicle) is
// either top level (listed in the spawn manager's NetworkObjectManagers) or listed in the
// objs of the unit it is parented under: a vehicle and the characters seated in it are shown
// to and hidden from a client together.
#include <vector>

#include "engine/core/ComponentCache.h"
#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkTypes.h"

namespace game {

class Vehicle;

class NetworkObjectManager : public eng::NetworkBehaviour {
 public:
  // The units currently parented under this one (for a vehicle: its occupants).
  std::vector<eng::Ref<NetworkObjectManager>> objs;
  // The unit this one was last parented under, or none.
  eng::Ref<NetworkObjectManager> lastP;

  // True if any unit in objs belongs to a network object owned by `owner`.
  bool ContainsObjFromOwner(eng::ClientId owner) const;
  // Drops the entries of objs that no longer exist, keeping the order.
  void ClearNullReferences();
  // The vehicle on this unit's object, or none (looked up again only when the object's
  // components change: the culling asks every unit on every tick).
  Vehicle* VehicleOnObject();

  void Start() override;
  void OnNetworkObjectParentChanged(eng::NetworkObject* parent) override;
  void OnDestroy() override;

 private:
  eng::ComponentsOf<Vehicle> vehicle_;
};

}  // namespace game
