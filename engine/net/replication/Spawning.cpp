// Server side of spawning, despawning, ownership, parenting and visibility, and the pieces of
// them that clients share (local unspawn, hooks).
#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/replication/Protocol.h"

namespace eng {

using namespace replication;

namespace {

bool IsNetworkRoot(const Transform& t) { return t.GetGameObject().GetComponent<NetworkObject>() != nullptr; }

// A child's index among its siblings that are not network objects: the same on every peer,
// whatever network objects are parented in between.
int StableIndex(const Transform& child) {
  const Transform* parent = child.Parent();
  int n = 0;
  for (int i = 0; i < parent->ChildCount(); ++i) {
    const Transform* c = parent->GetChild(i);
    if (c == &child) return n;
    if (!IsNetworkRoot(*c)) ++n;
  }
  return -1;
}

const char* NameOf(const NetworkObject& o) { return o.GetGameObject().Name().c_str(); }

void CollectInto(GameObject& go, bool root, std::vector<NetworkBehaviour*>& out) {
  if (!root && go.GetComponent<NetworkObject>()) return;  // a nested network object has its own
  for (auto& c : go.Components())
    if (auto* b = dynamic_cast<NetworkBehaviour*>(c.get()); b && !b->IsDestroying()) out.push_back(b);
  Transform& t = go.GetTransform();
  for (int i = 0; i < t.ChildCount(); ++i) CollectInto(t.GetChild(i)->GetGameObject(), false, out);
}

}  // namespace

Transform* StableChild(Transform& parent, std::uint64_t index) {
  std::uint64_t n = 0;
  for (int i = 0; i < parent.ChildCount(); ++i) {
    Transform* c = parent.GetChild(i);
    if (IsNetworkRoot(*c)) continue;
    if (n++ == index) return c;
  }
  return nullptr;
}

std::vector<NetworkBehaviour*> NetworkManager::CollectBehaviours(NetworkObject& obj) {
  std::vector<NetworkBehaviour*> out;
  CollectInto(obj.GetGameObject(), true, out);
  return out;
}

void NetworkManager::RaiseSpawnHooks(NetworkObject& obj) {
  const std::vector<NetworkBehaviour*> list = obj.behaviours_;
  for (NetworkBehaviour* b : list) {
    if (!obj.spawned_) break;
    if (!b) continue;
    try {
      b->OnNetworkSpawn();
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("OnNetworkSpawn of '{}': {}", NameOf(obj), e.what()));
    }
  }
}

void NetworkManager::RaiseDespawningHooks(NetworkObject& obj) {
  const std::vector<NetworkBehaviour*> list = obj.behaviours_;
  for (NetworkBehaviour* b : list) {
    if (!obj.spawned_) break;
    if (!b) continue;
    try {
      b->OnNetworkDespawning();
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("OnNetworkDespawning of '{}': {}", NameOf(obj), e.what()));
    }
  }
}

void NetworkManager::RaiseDespawnHooks(NetworkObject& obj) {
  const std::vector<NetworkBehaviour*> list = obj.behaviours_;
  for (NetworkBehaviour* b : list) {
    if (!b) continue;
    try {
      b->OnNetworkDespawn();
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("OnNetworkDespawn of '{}': {}", NameOf(obj), e.what()));
    }
  }
}

void NetworkManager::RaiseParentChanged(NetworkObject& obj) {
  obj.lastParent_ = obj.GetTransform().Parent();
  NetworkObject* parent = obj.NetworkParent();
  const std::vector<NetworkBehaviour*> list = obj.behaviours_;
  for (NetworkBehaviour* b : list) {
    if (!b) continue;
    try {
      b->OnNetworkObjectParentChanged(parent);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("OnNetworkObjectParentChanged of '{}': {}", NameOf(obj), e.what()));
    }
  }
  obj.OnParentChanged.Raise(parent);
}

bool NetworkManager::CanSee(const NetworkObject& obj, ClientId client) const {
  if (!obj.spawned_) return false;
  if (isServer_) {
    if (client == localClientId_) return true;
    return std::binary_search(obj.observers_.begin(), obj.observers_.end(), client);
  }
  return client == localClientId_ || client == kServerClientId;
}

bool NetworkManager::InitiallyVisible(NetworkObject& obj, ClientId client) {
  if (obj.owner_ == client) return true;
  if (!obj.SpawnWithObservers) return false;
  if (!obj.CheckObjectVisibility) return true;
  try {
    return obj.CheckObjectVisibility(client);
  } catch (const std::exception& e) {
    Log::Exception(fmt::format("CheckObjectVisibility of '{}': {}", NameOf(obj), e.what()));
    return false;
  }
}

void NetworkManager::AddObserver(NetworkObject& obj, ClientId client) {
  auto& obs = obj.observers_;
  auto it = std::lower_bound(obs.begin(), obs.end(), client);
  if (it == obs.end() || *it != client) obs.insert(it, client);
}

void NetworkManager::SpawnSceneObjects() {
  for (NetworkObject* o : runtime_.FindObjectsOfType<NetworkObject>(true))
    if (o->IsSceneObject() && !o->IsSpawned() && !o->IsDestroying()) SpawnObject(*o, kServerClientId, false, true);
}

// ---- Spawn -------------------------------------------------------------------------------------

bool NetworkManager::SpawnObject(NetworkObject& obj, ClientId owner, bool player, bool destroyWithScene) {
  if (!isServer_) {
    Log::Error("network: only the server can spawn '{}'", NameOf(obj));
    return false;
  }
  if (obj.spawned_) {
    Log::Error("network: '{}' is already spawned", NameOf(obj));
    return false;
  }
  if (obj.IsDestroying()) {
    Log::Error("network: '{}' is being destroyed and cannot be spawned", NameOf(obj));
    return false;
  }
  if (obj.sceneKey_.empty()) {
    if (obj.templateName_.empty()) {
      Log::Error("network: '{}' has no template name; register its template with RegisterNetworkTemplate",
                 NameOf(obj));
      return false;
    }
    if (obj.templateName_.size() > kMaxNameBytes || !runtime_.Templates().Has(obj.templateName_)) {
      Log::Error("network: '{}' names template '{}', which is not registered", NameOf(obj), obj.templateName_);
      return false;
    }
  } else {
    if (obj.sceneKey_.size() > kMaxNameBytes) {
      Log::Error("network: scene key of '{}' is too long", NameOf(obj));
      return false;
    }
    for (auto& [id, ref] : spawned_)
      if (NetworkObject* o = ref.Get(); o && o->sceneKey_ == obj.sceneKey_) {
        Log::Error("network: two scene objects share the key '{}'", obj.sceneKey_);
        return false;
      }
  }
  if (owner != kServerClientId && !peers_.count(owner)) {
    Log::Error("network: cannot give '{}' to client {}, which is not connected", NameOf(obj), owner);
    return false;
  }
  std::vector<NetworkBehaviour*> behaviours = CollectBehaviours(obj);
  if (behaviours.size() > kMaxBehaviours) {
    Log::Error("network: '{}' has too many networked components", NameOf(obj));
    return false;
  }
  for (NetworkBehaviour* b : behaviours)
    if (b->fields_.size() > kMaxFields || b->rpcs_.size() > kMaxFields) {
      Log::Error("network: a component of '{}' has too many replicated fields or calls", NameOf(obj));
      return false;
    }

  obj.id_ = nextObjectId_++;
  obj.owner_ = owner;
  obj.playerObject_ = player;
  obj.destroyWithScene_ = destroyWithScene;
  obj.manager_ = this;
  obj.spawned_ = true;
  obj.observers_.clear();
  obj.behaviours_ = std::move(behaviours);
  for (std::size_t i = 0; i < obj.behaviours_.size(); ++i) {
    obj.behaviours_[i]->object_ = Ref<NetworkObject>(&obj);
    obj.behaviours_[i]->index_ = static_cast<std::uint32_t>(i);
  }
  obj.lastParent_ = obj.GetTransform().Parent();
  ReportMissingRules(obj);
  spawned_[obj.id_] = Ref<NetworkObject>(&obj);
  if (player) {
    if (NetworkObject* old = GetPlayerObject(owner); old && old != &obj) old->playerObject_ = false;
    playerObjects_[owner] = Ref<NetworkObject>(&obj);
  }
  if (!destroyWithScene && !obj.GetTransform().Parent()) runtime_.KeepAcrossLoads(obj.GetGameObject());

  for (ClientId c : std::vector<ClientId>(connectedIds_)) {
    if (c == localClientId_ && isClient_) continue;
    if (!InitiallyVisible(obj, c)) continue;
    AddObserver(obj, c);
    QueueSpawn(obj, c);
  }
  RaiseSpawnHooks(obj);
  return obj.spawned_;
}

void NetworkManager::WriteParentRef(ByteWriter& w, NetworkObject& obj) {
  Transform* p = obj.GetTransform().Parent();
  NetworkObject* np = obj.NetworkParent();
  if (!p || !np) {
    w.WritePackedU64(0);
    return;
  }
  std::vector<int> path;
  for (Transform* t = p; t && t != &np->GetTransform(); t = t->Parent()) path.push_back(StableIndex(*t));
  if (path.size() > kMaxParentPath || std::count(path.begin(), path.end(), -1)) {
    Log::Error("network: '{}' sits too deep under '{}' to be replicated; sent without parent", NameOf(obj),
               NameOf(*np));
    w.WritePackedU64(0);
    return;
  }
  w.WritePackedU64(np->id_);
  w.WritePackedU64(path.size());
  for (auto it = path.rbegin(); it != path.rend(); ++it) w.WritePackedU64(static_cast<std::uint64_t>(*it));
}

void NetworkManager::QueueSpawn(NetworkObject& obj, ClientId client) {
  ByteWriter& b = spawnBody_;
  b.Clear();
  std::uint8_t flags = 0;
  if (obj.playerObject_) flags |= kSpawnPlayerObject;
  if (obj.DontDestroyWithOwner) flags |= kSpawnDontDestroyWithOwner;
  if (obj.destroyWithScene_) flags |= kSpawnDestroyWithScene;
  if (obj.IsSceneObject()) flags |= kSpawnSceneObject;
  b.WritePackedU64(obj.id_);
  b.WriteU8(flags);
  b.WritePackedU64(obj.owner_);
  b.WriteString(obj.IsSceneObject() ? obj.sceneKey_ : obj.templateName_);
  WriteParentRef(b, obj);
  NetWrite(b, obj.GetTransform().Position());
  NetWrite(b, obj.GetTransform().Rotation());
  b.WritePackedU64(obj.behaviours_.size());
  for (NetworkBehaviour* beh : obj.behaviours_) {
    if (!beh) {
      b.WritePackedU64(0);
      continue;
    }
    b.WritePackedU64(beh->fields_.size());
    for (NetworkFieldBase* f : beh->fields_) {
      const bool readable = f->ReadPermission() == NetworkReadPermission::Everyone || obj.owner_ == client;
      b.WriteU8(readable ? 1 : 0);
      if (!readable) continue;
      fieldScratch_.Clear();
      f->WriteFull(fieldScratch_);
      b.WriteByteString(fieldScratch_.Data());
    }
  }
  Queue(client, static_cast<std::uint8_t>(Msg::Spawn), b.Data());
}

// ---- Despawn -----------------------------------------------------------------------------------

void NetworkManager::DespawnObject(NetworkObject& obj, bool destroy, bool sendToObservers) {
  if (!obj.spawned_) return;
  // While the object and everything under it still stand (not when its destruction is already
  // under way): what is parented under it may be taken off first.
  if (isServer_ && !obj.IsDestroying() && !obj.GetGameObject().IsDestroying()) {
    RaiseDespawningHooks(obj);
    if (!obj.spawned_) return;
  }
  if (destroy) {
    // Nested network objects would go with it: despawn them first, deepest first.
    auto nested = obj.GetGameObject().GetComponentsInChildren<NetworkObject>(true);
    for (auto it = nested.rbegin(); it != nested.rend(); ++it)
      if (*it != &obj && (*it)->spawned_) DespawnObject(**it, false, sendToObservers);
  }
  if (sendToObservers) {
    ByteWriter& b = Body();
    b.WritePackedU64(obj.id_);
    b.WriteU8(destroy ? 1 : 0);
    for (ClientId c : obj.observers_) Queue(c, static_cast<std::uint8_t>(Msg::Despawn), b.Data());
  }
  UnspawnLocal(obj, destroy);
}

void NetworkManager::UnspawnLocal(NetworkObject& obj, bool destroy) {
  if (!obj.spawned_) return;
  RaiseDespawnHooks(obj);
  auto it = spawned_.find(obj.id_);
  if (it != spawned_.end() && it->second.Get() == &obj) spawned_.erase(it);
  auto pit = playerObjects_.find(obj.owner_);
  if (pit != playerObjects_.end() && pit->second.Get() == &obj) playerObjects_.erase(pit);
  obj.spawned_ = false;
  obj.manager_ = nullptr;
  obj.observers_.clear();
  obj.playerObject_ = false;
  obj.id_ = 0;
  for (NetworkBehaviour* b : obj.behaviours_)
    for (NetworkFieldBase* f : b ? b->fields_ : std::vector<NetworkFieldBase*>{}) {
      f->dirty_ = false;
      // A client's kept copy (a scene object) must not carry this run's values into the next.
      if (!isServer_) f->ResetToInitial();
    }
  if (destroy && !obj.IsDestroying()) runtime_.Destroy(&obj.GetGameObject());
}

// ---- Ownership ---------------------------------------------------------------------------------

bool NetworkManager::ChangeOwner(NetworkObject& obj, ClientId owner) {
  if (!isServer_) {
    Log::Error("network: only the server can change the owner of '{}'", NameOf(obj));
    return false;
  }
  if (!obj.spawned_) {
    Log::Error("network: '{}' is not spawned; its owner cannot change", NameOf(obj));
    return false;
  }
  if (owner != kServerClientId && !peers_.count(owner)) {
    Log::Error("network: cannot give '{}' to client {}, which is not connected", NameOf(obj), owner);
    return false;
  }
  const ClientId previous = obj.owner_;
  if (previous == owner) return true;
  obj.owner_ = owner;
  const bool newObserver = owner != kServerClientId && !CanSee(obj, owner);
  if (newObserver) {
    AddObserver(obj, owner);
    QueueSpawn(obj, owner);  // carries the new owner and its owner-only values
  }
  ByteWriter& b = Body();
  b.WritePackedU64(obj.id_);
  b.WritePackedU64(owner);
  for (ClientId c : obj.observers_)
    if (!(newObserver && c == owner)) Queue(c, static_cast<std::uint8_t>(Msg::Ownership), b.Data());
  if (owner != kServerClientId && !newObserver)
    for (NetworkBehaviour* beh : obj.behaviours_)
      for (NetworkFieldBase* f : beh ? beh->fields_ : std::vector<NetworkFieldBase*>{})
        if (f->ReadPermission() == NetworkReadPermission::Owner) QueueFieldReset(*f, owner);

  const std::vector<NetworkBehaviour*> list = obj.behaviours_;
  for (NetworkBehaviour* beh : list) {
    if (!beh) continue;
    try {
      if (previous == localClientId_) beh->OnLostOwnership();
      if (owner == localClientId_) beh->OnGainedOwnership();
      beh->OnOwnershipChanged(previous, owner);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("ownership hook of '{}': {}", NameOf(obj), e.what()));
    }
  }
  return true;
}

// ---- Parenting ---------------------------------------------------------------------------------

bool NetworkManager::SetParent(NetworkObject& obj, Transform* parent, bool worldPositionStays) {
  if (!isServer_) {
    Log::Error("network: only the server can re-parent '{}'", NameOf(obj));
    return false;
  }
  if (!obj.spawned_) {
    Log::Error("network: '{}' is not spawned and cannot be re-parented", NameOf(obj));
    return false;
  }
  if (parent) {
    NetworkObject* holder = parent->GetGameObject().GetComponentInParent<NetworkObject>(true);
    if (!holder || !holder->spawned_) {
      Log::Error("network: '{}' can only be parented under a spawned network object", NameOf(obj));
      return false;
    }
    if (parent == &obj.GetTransform() || parent->IsChildOf(&obj.GetTransform())) {
      Log::Error("network: '{}' cannot be parented under itself", NameOf(obj));
      return false;
    }
  }
  obj.applyingParent_ = true;
  obj.GetTransform().SetParent(parent, worldPositionStays);
  obj.applyingParent_ = false;
  if (obj.GetTransform().Parent() != parent) return false;
  ReplicateParent(obj, worldPositionStays);
  return true;
}

void NetworkManager::QueueParent(NetworkObject& obj, ClientId client, bool worldPositionStays) {
  ByteWriter& b = spawnBody_;
  b.Clear();
  b.WritePackedU64(obj.id_);
  WriteParentRef(b, obj);
  b.WriteU8(worldPositionStays ? 1 : 0);
  Queue(client, static_cast<std::uint8_t>(Msg::Parent), b.Data());
}

void NetworkManager::ReplicateParent(NetworkObject& obj, bool worldPositionStays) {
  for (ClientId c : obj.observers_) QueueParent(obj, c, worldPositionStays);
  RaiseParentChanged(obj);
}

// ---- Visibility --------------------------------------------------------------------------------

void NetworkManager::Show(NetworkObject& obj, ClientId client) {
  if (client == localClientId_ || CanSee(obj, client)) return;
  if (!peers_.count(client)) {
    Log::Error("network: cannot show '{}' to client {}, which is not connected", NameOf(obj), client);
    return;
  }
  AddObserver(obj, client);
  try {
    QueueSpawn(obj, client);
  } catch (...) {
    // Nothing went out: the client does not have it, so a later show tries again.
    std::erase(obj.observers_, client);
    throw;
  }
  // Network children the client still sees were detached there when this was hidden. They
  // lie under the object (found in its own subtree, not by a walk of every spawned object:
  // a client walking into a crowded street is shown hundreds at once), in id order.
  std::vector<NetworkObject*> children;
  for (NetworkObject* o : obj.GetGameObject().GetComponentsInChildren<NetworkObject>(true))
    if (o != &obj && o->spawned_ && GetSpawnedObject(o->id_) == o && o->NetworkParent() == &obj && CanSee(*o, client))
      children.push_back(o);
  std::sort(children.begin(), children.end(), [](NetworkObject* a, NetworkObject* b) { return a->id_ < b->id_; });
  for (NetworkObject* o : children) QueueParent(*o, client, true);
}

void NetworkManager::Hide(NetworkObject& obj, ClientId client) {
  if (client == kServerClientId || client == localClientId_) {
    Log::Error("network: '{}' cannot be hidden from the server", NameOf(obj));
    return;
  }
  if (client == obj.owner_) {
    Log::Error("network: '{}' cannot be hidden from its owner {}", NameOf(obj), client);
    return;
  }
  auto& obs = obj.observers_;
  auto it = std::lower_bound(obs.begin(), obs.end(), client);
  if (it == obs.end() || *it != client) return;
  obs.erase(it);
  ByteWriter& b = Body();
  b.WritePackedU64(obj.id_);
  b.WriteU8(0);
  Queue(client, static_cast<std::uint8_t>(Msg::Despawn), b.Data());
}

}  // namespace eng
