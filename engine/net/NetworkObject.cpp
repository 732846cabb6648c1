/*
 * Gives networked objects, their behaviours, fields and calls their own side of replication: local
 * state is checked here, and the real work is handed to the runtime's NetworkManager. Fields and
 * calls register with their behaviour on construction, find their NetworkObject through it, and
 * reach the manager only while that object is spawned. Destroying or re-parenting a spawned object
 * through the ordinary engine functions also ends up here, through two callbacks that pass the
 * change on. Most operations therefore depend on spawned_, and the code expects manager_ to be set
 * whenever it is true.
 */
#include "engine/net/NetworkObject.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"

namespace eng {

namespace {
// Goes through the runtime, so it also works for an object that has no manager_ yet. Null when the
// runtime has no NetworkManager subsystem.
NetworkManager* ManagerOf(const Component& c) { return c.GetRuntime().GetSubsystem<NetworkManager>(); }
}  // namespace

// ---- NetworkObject -----------------------------------------------------------------------------

NetworkManager* NetworkObject::GetNetworkManager() const { return manager_ ? manager_ : ManagerOf(*this); }

bool NetworkObject::IsOwner() const { return spawned_ && manager_ && owner_ == manager_->LocalClientId(); }

// The IsClient test matters on a dedicated server: its local id is 0, so without the test a player
// object owned by 0 would count as a local player there.
bool NetworkObject::IsLocalPlayer() const {
  return spawned_ && playerObject_ && manager_ && manager_->IsClient() && owner_ == manager_->LocalClientId();
}

// False means either no manager or a refusal by SpawnObject; only the first is logged here.
bool NetworkObject::SpawnInternal(ClientId owner, bool player, bool destroyWithScene) {
  NetworkManager* m = ManagerOf(*this);
  if (!m) {
    Log::Error("network: '{}' cannot be spawned: the runtime has no network manager", GetGameObject().Name());
    return false;
  }
  return m->SpawnObject(*this, owner, player, destroyWithScene);
}

bool NetworkObject::Spawn(bool destroyWithScene) { return SpawnInternal(kServerClientId, false, destroyWithScene); }
bool NetworkObject::SpawnWithOwnership(ClientId owner, bool destroyWithScene) {
  return SpawnInternal(owner, false, destroyWithScene);
}
bool NetworkObject::SpawnAsPlayerObject(ClientId owner, bool destroyWithScene) {
  return SpawnInternal(owner, true, destroyWithScene);
}

void NetworkObject::Despawn(bool destroy) {
  // This case comes before the server check, so any peer may destroy an object that is not
  // spawned. With destroy false nothing happens, and an object already being destroyed is not
  // destroyed twice.
  if (!spawned_) {
    if (destroy && !IsDestroying()) GetRuntime().Destroy(&GetGameObject());
    return;
  }
  if (!manager_->IsServer()) {
    Log::Error("network: only the server can despawn '{}'", GetGameObject().Name());
    return;
  }
  manager_->DespawnObject(*this, destroy, true);
}

bool NetworkObject::ChangeOwnership(ClientId newOwner) {
  if (!spawned_) {
    Log::Error("network: '{}' is not spawned; its owner cannot change", GetGameObject().Name());
    return false;
  }
  return manager_->ChangeOwner(*this, newOwner);
}

bool NetworkObject::TrySetParent(NetworkObject* parent, bool worldPositionStays) {
  return TrySetParent(parent ? &parent->GetTransform() : static_cast<Transform*>(nullptr), worldPositionStays);
}

bool NetworkObject::TrySetParent(Transform* parent, bool worldPositionStays) {
  if (!spawned_) {
    Log::Error("network: '{}' is not spawned and cannot be re-parented", GetGameObject().Name());
    return false;
  }
  return manager_->SetParent(*this, parent, worldPositionStays);
}

bool NetworkObject::TryRemoveParent(bool worldPositionStays) {
  // The cast picks the overload: a bare nullptr would fit both the NetworkObject and the Transform
  // version and not compile.
  return TrySetParent(static_cast<Transform*>(nullptr), worldPositionStays);
}

// The search starts above this object and skips ancestors that have no NetworkObject or an
// unspawned one. For a spawned player > plain hand > weapon, the weapon's network parent is the
// player.
NetworkObject* NetworkObject::NetworkParent() const {
  for (Transform* t = GetTransform().Parent(); t; t = t->Parent())
    if (auto* o = t->GetGameObject().GetComponent<NetworkObject>(); o && o->spawned_) return o;
  return nullptr;
}

void NetworkObject::NetworkShow(ClientId client) {
  // spawned_ is tested first so that manager_ is not touched on an object that was never spawned.
  if (!spawned_ || !manager_->IsServer()) {
    Log::Error("network: only the server can show a spawned object ('{}')", GetGameObject().Name());
    return;
  }
  manager_->Show(*this, client);
}

void NetworkObject::NetworkHide(ClientId client) {
  if (!spawned_ || !manager_->IsServer()) {
    Log::Error("network: only the server can hide a spawned object ('{}')", GetGameObject().Name());
    return;
  }
  manager_->Hide(*this, client);
}

bool NetworkObject::IsNetworkVisibleTo(ClientId client) const { return spawned_ && manager_->CanSee(*this, client); }

// Handles an object destroyed while still spawned. Both paths pass destroy as false because
// destruction is already under way; the server also tells the observers, while a client only
// removes its local record.
void NetworkObject::OnDestroy() {
  if (!spawned_ || !manager_) return;
  if (manager_->IsServer())
    manager_->DespawnObject(*this, false, true);
  else
    manager_->UnspawnLocal(*this, false);
}

void NetworkObject::OnTransformParentChanged() {
  // A change made while applyingParent_ is set is not replicated from here, nor is one that comes
  // from the object's own destruction.
  if (!spawned_ || !manager_ || applyingParent_ || IsDestroying()) return;
  if (GetTransform().Parent() == lastParent_.Get()) return;  // an ancestor moved, not this object
  if (!manager_->IsServer()) return;                          // a client's local change stays local
  NetworkObject* holder = GetTransform().Parent()
                              ? GetTransform().Parent()->GetGameObject().GetComponentInParent<NetworkObject>(true)
                              : nullptr;
  // Only a notice: the change is still replicated below. Detaching to no parent at all does not
  // log.
  if (GetTransform().Parent() && (!holder || !holder->spawned_))
    Log::Info("network: '{}' was parented under an object that is not networked; clients see it detached",
              GetGameObject().Name());
  manager_->ReplicateParent(*this, true);
}

void RegisterNetworkTemplate(TemplateRegistry& templates, std::string name, TemplateBuilder builder) {
  // A separate copy is needed because the order in which arguments are evaluated is unspecified:
  // moving name itself could empty it before the lambda captures it.
  std::string key = name;
  templates.Register(std::move(key), [name, builder = std::move(builder)](GameObject& root) {
    // The builder runs first, so a NetworkObject it added is reused instead of a second one being
    // created, and the registered name replaces any template name it set. An empty builder is
    // allowed.
    if (builder) builder(root);
    NetworkObject* o = root.GetComponent<NetworkObject>();
    if (!o) o = &root.AddComponent<NetworkObject>();
    o->SetTemplateName(name);
  });
}

// ---- NetworkBehaviour --------------------------------------------------------------------------

NetworkBehaviour::~NetworkBehaviour() {
  // The entry is set to null, not erased, so the other behaviours keep their positions in the
  // list. Code that walks behaviours_ has to expect nulls.
  if (NetworkObject* o = object_.Get())
    for (NetworkBehaviour*& b : o->behaviours_)
      if (b == this) b = nullptr;
}

NetworkObject* NetworkBehaviour::GetNetworkObject() const {
  // A found object is cached, so later calls skip the hierarchy search; a failed search leaves
  // object_ empty and is repeated on the next call.
  if (!object_) object_ = Ref<NetworkObject>(GetGameObject().GetComponentInParent<NetworkObject>(true));
  return object_.Get();
}

NetworkManager* NetworkBehaviour::GetNetworkManager() const {
  NetworkObject* o = GetNetworkObject();
  // Without a NetworkObject the runtime's manager is used, so IsServer, IsClient and IsHost still
  // answer for a plain behaviour.
  return o ? o->GetNetworkManager() : GetRuntime().GetSubsystem<NetworkManager>();
}

bool NetworkBehaviour::IsSpawned() const {
  NetworkObject* o = GetNetworkObject();
  return o && o->IsSpawned();
}
bool NetworkBehaviour::IsOwner() const {
  NetworkObject* o = GetNetworkObject();
  return o && o->IsOwner();
}
bool NetworkBehaviour::IsOwnedByServer() const {
  NetworkObject* o = GetNetworkObject();
  return o && o->IsOwnedByServer();
}
bool NetworkBehaviour::IsLocalPlayer() const {
  NetworkObject* o = GetNetworkObject();
  return o && o->IsLocalPlayer();
}
bool NetworkBehaviour::IsServer() const {
  NetworkManager* m = GetNetworkManager();
  return m && m->IsServer();
}
bool NetworkBehaviour::IsClient() const {
  NetworkManager* m = GetNetworkManager();
  return m && m->IsClient();
}
bool NetworkBehaviour::IsHost() const {
  NetworkManager* m = GetNetworkManager();
  return m && m->IsHost();
}
ClientId NetworkBehaviour::OwnerClientId() const {
  NetworkObject* o = GetNetworkObject();
  // Without a NetworkObject the result is the same as for one owned by the server; check IsSpawned
  // where the difference matters.
  return o ? o->OwnerClientId() : kServerClientId;
}
std::uint64_t NetworkBehaviour::NetworkObjectId() const {
  NetworkObject* o = GetNetworkObject();
  // 0 cannot be mistaken for a real object, since ids start at 1.
  return o ? o->NetworkObjectId() : 0;
}

// ---- Fields ------------------------------------------------------------------------------------

NetworkFieldBase::NetworkFieldBase(NetworkBehaviour* owner, NetworkReadPermission read,
                                   NetworkWritePermission write, NetworkSendMode mode)
    : owner_(owner), read_(read), write_(write), mode_(mode) {
  // C++ constructs members in declaration order, so the order of the fields in a behaviour class
  // is also the order in which they register.
  index_ = owner_->Register(this);
}

bool NetworkFieldBase::CanWrite() const {
  NetworkObject* o = owner_->GetNetworkObject();
  if (!o || !o->IsSpawned()) return true;  // initial values, local only
  NetworkManager* m = o->GetNetworkManager();
  if (write_ == NetworkWritePermission::Server) return m->IsServer();
  // Owner permission excludes even the server unless it is the owner: for an object owned by
  // client 3, client 3 may write once accepted, and the server (0) may not. A dedicated server is
  // never a connected client, hence the separate IsServer test.
  return o->OwnerClientId() == m->LocalClientId() && (m->IsServer() || m->IsConnectedClient());
}

bool NetworkFieldBase::CheckWrite(const char* what) const {
  if (CanWrite()) return true;
  // o needs no null test: CanWrite returns true when there is no spawned object, so a refusal
  // implies one.
  NetworkObject* o = owner_->GetNetworkObject();
  Log::Error("network: {} of field {}.{} on '{}' refused: only {} may write it", what, owner_->NetworkBehaviourId(),
             index_, o->GetGameObject().Name(),
             write_ == NetworkWritePermission::Server ? std::string("the server")
                                                       : fmt::format("its owner (client {})", o->OwnerClientId()));
  return false;
}

void NetworkFieldBase::SendChange(std::span<const std::uint8_t> payload) {
  NetworkObject* o = owner_->GetNetworkObject();
  // Before the spawn a change is simply not routed and the value stays local. The last argument,
  // all bits set, stands where the id of a client to leave out would go.
  if (o && o->IsSpawned()) o->GetNetworkManager()->RouteFieldChange(*this, payload, ~ClientId{0});
}

void NetworkFieldBase::MarkDirty() {
  NetworkObject* o = owner_->GetNetworkObject();
  // A field already marked dirty is not handed over again, so repeated writes do not add further
  // entries. The flag itself is not set here.
  if (o && o->IsSpawned() && !dirty_) o->GetNetworkManager()->MarkDirty(*this);
}

ByteWriter& NetworkFieldBase::Scratch() {
  // One writer per thread, shared by all fields and not cleared here. Its content must be used up
  // before another field on the same thread asks for it.
  thread_local ByteWriter w;
  return w;
}

// ---- Calls -------------------------------------------------------------------------------------

RpcBase::RpcBase(NetworkBehaviour* owner, Kind kind, RpcOptions options)
    : owner_(owner), kind_(kind), options_(options) {
  index_ = owner_->Register(this);
}

bool RpcBase::SendServer(std::span<const std::uint8_t> args) {
  NetworkObject* o = owner_->GetNetworkObject();
  if (!o || !o->IsSpawned()) {
    Log::Error("network: server call {} on '{}' refused: the object is not spawned", index_,
               owner_->GetGameObject().Name());
    return false;
  }
  // The result is the manager's: passing the spawn check does not yet mean the call was accepted.
  return o->GetNetworkManager()->RouteServerRpc(*this, args);
}

bool RpcBase::SendClient(std::span<const std::uint8_t> args, std::span<const ClientId> targets, bool all) {
  NetworkObject* o = owner_->GetNetworkObject();
  if (!o || !o->IsSpawned()) {
    Log::Error("network: client call {} on '{}' refused: the object is not spawned", index_,
               owner_->GetGameObject().Name());
    return false;
  }
  return o->GetNetworkManager()->RouteClientRpc(*this, args, targets, all);
}

ClientId RpcBase::LocalClientId() const {
  NetworkManager* m = owner_->GetNetworkManager();
  return m ? m->LocalClientId() : kServerClientId;
}

ByteWriter& RpcBase::Scratch() {
  // Separate from the fields' writer, so writing a field while call arguments are being built does
  // not overwrite them.
  thread_local ByteWriter w;
  return w;
}

// Logs the error with the call's index and object name, and returns normally to the caller.
void RpcBase::ReportHandlerError(const RpcBase& rpc, const char* what) {
  Log::Exception(fmt::format("call handler {} on '{}': {}", rpc.index_, rpc.owner_->GetGameObject().Name(), what));
}

}  // namespace eng
