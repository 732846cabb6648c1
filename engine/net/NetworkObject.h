#pragma once
// The component that makes an object networked. Only the server spawns, despawns, re-parents
// and changes ownership; a client asking for any of these is refused with a log line (and a
// server refuses such messages from clients).
//
// Identity: a spawned object has an id (never 0) and either a template name (the client
// instantiates the same registered template; register network templates with
// RegisterNetworkTemplate so the name is set) or a scene key (an object the scene builder
// creates on every peer; the client binds the server's spawn to its own copy by the key).
//
// Visibility: a client receives an object while it is an observer of it. At spawn, and when
// a client connects, every client becomes an observer unless SpawnWithObservers is false or
// CheckObjectVisibility(client) says no. The owner always sees its object. NetworkHide
// despawns the object on that client only; NetworkShow spawns it there again with its current
// state (hooks run again).
//
// Parenting: TrySetParent keeps the world pose (worldPositionStays) on every peer; the
// parent may be another spawned network object or any transform inside one. A plain
// Transform::SetParent of a spawned object on the server is replicated the same way.
//
// Lifetime: Despawn(true) destroys the object everywhere; Despawn(false) keeps it on the
// server (clients always destroy their instantiated copies; scene objects are kept). A
// spawned object destroyed on the server is despawned everywhere. When its owner
// disconnects the object is despawned and destroyed, unless DontDestroyWithOwner: then the
// server takes ownership.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Templates.h"
#include "engine/net/NetworkTypes.h"

namespace eng {

class NetworkObject : public Component {
 public:
  NetworkObject() = default;
  explicit NetworkObject(std::string templateName) : templateName_(std::move(templateName)) {}

  const std::string& TemplateName() const { return templateName_; }
  void SetTemplateName(std::string name) { templateName_ = std::move(name); }
  const std::string& SceneKey() const { return sceneKey_; }
  void SetSceneKey(std::string key) { sceneKey_ = std::move(key); }
  bool IsSceneObject() const { return !sceneKey_.empty(); }

  // ---- Spawning (server) ----
  bool Spawn(bool destroyWithScene = true);
  bool SpawnWithOwnership(ClientId owner, bool destroyWithScene = true);
  // The client's player object (one per client; IsLocalPlayer on that client).
  bool SpawnAsPlayerObject(ClientId owner, bool destroyWithScene = true);
  void Despawn(bool destroy = true);
  bool DontDestroyWithOwner = false;
  bool SpawnWithObservers = true;
  std::function<bool(ClientId)> CheckObjectVisibility;

  // ---- Ownership (server) ----
  bool ChangeOwnership(ClientId newOwner);
  bool RemoveOwnership() { return ChangeOwnership(kServerClientId); }

  // ---- State ----
  bool IsSpawned() const { return spawned_; }
  std::uint64_t NetworkObjectId() const { return id_; }
  ClientId OwnerClientId() const { return owner_; }
  bool IsOwner() const;
  bool IsOwnedByServer() const { return owner_ == kServerClientId; }
  bool IsPlayerObject() const { return playerObject_; }
  bool IsLocalPlayer() const;
  bool DestroyWithScene() const { return destroyWithScene_; }
  NetworkManager* GetNetworkManager() const;
  // Behaviours in tree order (computed at spawn); a slot whose component was destroyed is
  // null, so the indexes of the others stay the same.
  const std::vector<NetworkBehaviour*>& Behaviours() const { return behaviours_; }

  // ---- Parenting (server) ----
  bool TrySetParent(NetworkObject* parent, bool worldPositionStays = true);
  bool TrySetParent(Transform* parent, bool worldPositionStays = true);
  bool TryRemoveParent(bool worldPositionStays = true);
  // The nearest ancestor that is a spawned network object, or null.
  NetworkObject* NetworkParent() const;
  // Raised on every peer after the network parent changed (null: detached).
  Event<NetworkObject*> OnParentChanged;

  // ---- Visibility (server) ----
  void NetworkShow(ClientId client);
  void NetworkHide(ClientId client);
  bool IsNetworkVisibleTo(ClientId client) const;
  const std::vector<ClientId>& Observers() const { return observers_; }

  void OnDestroy() override;
  void OnTransformParentChanged() override;

 private:
  friend class NetworkManager;
  friend class NetworkBehaviour;
  bool SpawnInternal(ClientId owner, bool player, bool destroyWithScene);

  std::string templateName_;
  std::string sceneKey_;
  NetworkManager* manager_ = nullptr;  // set while spawned
  std::uint64_t id_ = 0;
  ClientId owner_ = kServerClientId;
  bool spawned_ = false;
  bool playerObject_ = false;
  bool destroyWithScene_ = true;
  bool applyingParent_ = false;  // the layer itself is re-parenting
  std::vector<ClientId> observers_;  // remote clients that have it (sorted)
  std::vector<NetworkBehaviour*> behaviours_;
  Ref<Transform> lastParent_;  // the parent last replicated
};

// Registers a template whose root is a network object: the builder runs, a NetworkObject is
// added to the root if it has none, and its template name is set, so that a plain
// Runtime::Instantiate of `name` can be spawned.
void RegisterNetworkTemplate(TemplateRegistry& templates, std::string name, TemplateBuilder builder);

}  // namespace eng
