#pragma once
// A networked component: lives on a network object's GameObject or on any child object of
// its template. An object's behaviours are found in tree order (the object first, then its
// children depth first, stopping at nested network objects) and each gets a stable index,
// the same on every peer because every peer builds the same template. Its replicated fields
// (NetworkVariable, NetworkList) and calls (ServerRpc, ClientRpc) are members that register
// themselves in declaration order.
//
// Hooks, on every peer that has the object:
//   OnNetworkSpawn      after the object is spawned and its state applied (again after a
//                       hidden object is shown); before Start on a client
//   OnNetworkDespawning on the server only, when Despawn() is called, before anything is
//                       despawned: what was parented under the object (a passenger in a
//                       vehicle) is still there and may be taken off so it stays
//   OnNetworkDespawn    when it is despawned, hidden from this client, or the layer stops
//   OnGainedOwnership / OnLostOwnership   on the peer that became / stopped being the owner
//   OnOwnershipChanged(previous, current) on every peer that has the object
//   OnNetworkObjectParentChanged(parent)  after the network parent changed (null: none)
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/net/NetworkTypes.h"

namespace eng {

class NetworkFieldBase;
class RpcBase;

class NetworkBehaviour : public Component {
 public:
  ~NetworkBehaviour() override;

  virtual void OnNetworkSpawn() {}
  virtual void OnNetworkDespawning() {}
  virtual void OnNetworkDespawn() {}
  virtual void OnGainedOwnership() {}
  virtual void OnLostOwnership() {}
  virtual void OnOwnershipChanged(ClientId previous, ClientId current) {}
  virtual void OnNetworkObjectParentChanged(NetworkObject* parent) {}

  // The network object this behaviour belongs to (its own object or nearest ancestor).
  NetworkObject* GetNetworkObject() const;
  // The runtime's network manager (null if the runtime has none).
  NetworkManager* GetNetworkManager() const;

  bool IsSpawned() const;
  bool IsOwner() const;
  bool IsOwnedByServer() const;
  bool IsLocalPlayer() const;
  bool IsServer() const;
  bool IsClient() const;
  bool IsHost() const;
  ClientId OwnerClientId() const;
  std::uint64_t NetworkObjectId() const;
  // Index of this behaviour within its network object (valid once spawned).
  std::uint32_t NetworkBehaviourId() const { return index_; }

  const std::vector<NetworkFieldBase*>& NetworkFields() const { return fields_; }
  const std::vector<RpcBase*>& NetworkRpcs() const { return rpcs_; }

 private:
  friend class NetworkFieldBase;
  friend class RpcBase;
  friend class NetworkObject;
  friend class NetworkManager;
  std::uint32_t Register(NetworkFieldBase* f) {
    fields_.push_back(f);
    return static_cast<std::uint32_t>(fields_.size() - 1);
  }
  std::uint32_t Register(RpcBase* r) {
    rpcs_.push_back(r);
    return static_cast<std::uint32_t>(rpcs_.size() - 1);
  }

  std::vector<NetworkFieldBase*> fields_;
  std::vector<RpcBase*> rpcs_;
  mutable Ref<NetworkObject> object_;
  std::uint32_t index_ = 0;
};

}  // namespace eng
