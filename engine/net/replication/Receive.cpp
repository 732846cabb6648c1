// Applying what peers send. Every byte here is untrusted: ids and indexes are range-checked
// before they index anything, and a message is applied only once it decoded completely.
#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/net/Serialize.h"
#include "engine/net/replication/Protocol.h"
#include "engine/net/wire/Batch.h"

namespace eng {

Transform* StableChild(Transform& parent, std::uint64_t index);  // Spawning.cpp

using namespace replication;

namespace {
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
         (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-6f;
}
}  // namespace

void NetworkManager::ReceivePayload(ClientId from, std::span<const std::uint8_t> payload) {
  Peer* peer = FindPeer(from);
  if (!peer) return;
  if (payload.empty() || (payload[0] & ~kBatchKnownFlags)) {
    Malformed(from, "bad batch header");
    return;
  }
  const bool endOfTick = payload[0] & kBatchEndOfTick;
  std::span<const std::uint8_t> body = payload.subspan(1);
  if (!endOfTick || !peer->assembling.empty()) {
    if (peer->assembling.size() + body.size() > kMaxTickBytes) {
      peer->assembling.clear();
      Malformed(from, "a tick larger than the limit");
      return;
    }
    peer->assembling.insert(peer->assembling.end(), body.begin(), body.end());
    if (!endOfTick) return;
    std::vector<std::uint8_t> tick = std::move(peer->assembling);
    peer->assembling.clear();
    ApplyTick(from, tick);
    return;
  }
  ApplyTick(from, body);
}

void NetworkManager::ApplyTick(ClientId from, std::span<const std::uint8_t> batch) {
  const std::size_t maxMessage = transport_ ? transport_->MaxMessageSize(Channel::ReliableOrdered) : kMaxTickBytes;
  std::vector<std::span<const std::uint8_t>> messages;
  // Chunks of one tick are joined, so the batch may hold a message up to the transport's limit.
  if (!SplitBatch(batch, messages, std::max(maxMessage, kMaxTickBytes),
                  isServer_ ? kMaxClientMessagesPerTick : kMaxMessagesPerTick)) {
    Malformed(from, "bad message framing");
    return;
  }
  for (auto m : messages) {
    Peer* peer = FindPeer(from);
    if (!peer || !IsListening()) return;  // disconnected or stopped meanwhile
    ++stats_.messagesReceived;
    // A run of field changes is metered change by change as it is applied.
    const bool run = !m.empty() && m[0] == static_cast<std::uint8_t>(Msg::FieldChanges);
    if (isServer_ && !run && !SpendMessage(*peer)) continue;
    if (m.empty()) {
      Malformed(from, "empty message");
      continue;
    }
    ByteReader in(m.subspan(1));
    Dispatch(from, m[0], in);
  }
}

void NetworkManager::Dispatch(ClientId from, std::uint8_t type, ByteReader& in) {
  const auto msg = static_cast<Msg>(type);
  if (isServer_) {
    switch (msg) {
      case Msg::FieldChange:
        return ApplyField(from, in, false);
      case Msg::FieldChanges:
        return ApplyFieldChanges(from, in);
      case Msg::Rpc:
        return ApplyRpc(from, in);
      case Msg::Spawn:
        return Refused(from, "spawn", true);
      case Msg::Despawn:
        return Refused(from, "despawn", true);
      case Msg::Ownership:
        return Refused(from, "ownership change", true);
      case Msg::Parent:
        return Refused(from, "re-parenting", true);
      default:
        return Malformed(from, fmt::format("unknown message type {}", type));
    }
  }
  Peer* server = FindPeer(kServerClientId);
  if (msg == Msg::Welcome) return ClientWelcome(in);
  if (!server || !server->welcomed) return Malformed(from, "message before the welcome");
  switch (msg) {
    case Msg::Spawn:
      return ClientSpawn(in);
    case Msg::Despawn:
      return ClientDespawn(in);
    case Msg::Ownership:
      return ClientOwnership(in);
    case Msg::Parent:
      return ClientParent(in);
    case Msg::FieldChange:
      return ApplyField(from, in, false);
    case Msg::FieldChanges:
      return ApplyFieldChanges(from, in);
    case Msg::FieldReset:
      return ApplyField(from, in, true);
    case Msg::Rpc:
      return ApplyRpc(from, in);
    default:
      return Malformed(from, fmt::format("unknown message type {}", type));
  }
}

// ---- Client side -------------------------------------------------------------------------------

void NetworkManager::ClientWelcome(ByteReader& in) {
  const std::uint16_t version = in.ReadU16();
  const std::uint64_t id = in.ReadPackedU64();
  const std::uint64_t rate = in.ReadPackedU64();
  Peer* server = FindPeer(kServerClientId);
  if (!in.Finish() || id == kServerClientId || !server) return Malformed(kServerClientId, "bad welcome");
  if (server->welcomed) return Malformed(kServerClientId, "second welcome");
  if (version != kProtocolVersion) {
    Log::Error("network: the server speaks protocol {}, this build {}; disconnecting", version, kProtocolVersion);
    StopInternal(true);
    return;
  }
  server->welcomed = true;
  localClientId_ = id;
  connected_ = true;
  connectedIds_ = {id};
  SetTickRate(static_cast<int>(std::min<std::uint64_t>(rate, 120)));
  OnClientConnected.Raise(id);
}

Transform* NetworkManager::ReadParentRef(ByteReader& in, bool& known) {
  known = true;
  const std::uint64_t id = in.ReadPackedU64();
  if (id == 0 || !in.Ok()) return nullptr;
  const std::uint64_t depth = in.ReadPackedU64();
  if (depth > kMaxParentPath) {
    in.Fail();
    return nullptr;
  }
  std::uint64_t path[kMaxParentPath];
  for (std::uint64_t i = 0; i < depth; ++i) path[i] = in.ReadPackedU64();
  if (!in.Ok()) return nullptr;
  NetworkObject* holder = GetSpawnedObject(id);
  Transform* t = holder ? &holder->GetTransform() : nullptr;
  for (std::uint64_t i = 0; t && i < depth; ++i) t = StableChild(*t, path[i]);
  known = t != nullptr;
  return t;
}

void NetworkManager::ClientSpawn(ByteReader& in) {
  const ClientId from = kServerClientId;
  const std::uint64_t id = in.ReadPackedU64();
  const std::uint8_t flags = in.ReadU8();
  const ClientId owner = in.ReadPackedU64();
  std::string name;
  in.ReadString(name, kMaxNameBytes);
  bool parentKnown = true;
  Transform* parent = ReadParentRef(in, parentKnown);
  Vec3 position;
  Quat rotation;
  NetRead(in, position);
  NetRead(in, rotation);
  const std::uint64_t behaviourCount = in.ReadPackedU64();
  if (!in.Ok() || behaviourCount > kMaxBehaviours) return Malformed(from, "bad spawn header");
  struct FieldState {
    bool present = false;
    std::span<const std::uint8_t> bytes;
  };
  std::vector<std::vector<FieldState>> states(static_cast<std::size_t>(behaviourCount));
  for (auto& fields : states) {
    const std::uint64_t n = in.ReadPackedU64();
    if (!in.Ok() || n > kMaxFields || n > in.Remaining()) return Malformed(from, "bad spawn field count");
    fields.resize(static_cast<std::size_t>(n));
    for (auto& f : fields) {
      f.present = in.ReadBool();
      if (f.present) f.bytes = in.ReadByteString(in.Remaining());
    }
  }
  if (!in.Finish()) return Malformed(from, "truncated spawn");
  if (id == 0 || (flags & ~kSpawnKnownFlags) || name.empty() || !Finite(position) || !Finite(rotation))
    return Malformed(from, "bad spawn values");
  if (GetSpawnedObject(id)) return Malformed(from, fmt::format("spawn of object {}, which exists", id));

  NetworkObject* obj = nullptr;
  const bool scene = flags & kSpawnSceneObject;
  if (scene) {
    for (NetworkObject* o : runtime_.FindObjectsOfType<NetworkObject>(true))
      if (!o->IsSpawned() && !o->IsDestroying() && o->SceneKey() == name) {
        obj = o;
        break;
      }
    if (!obj) {
      Log::Error("network: the server spawned scene object '{}', which this scene does not have", name);
      return Stale();
    }
    obj->GetTransform().SetPositionAndRotation(position, rotation);
  } else {
    if (!runtime_.Templates().Has(name)) return Malformed(from, fmt::format("unknown template '{}'", name));
    GameObject* go = runtime_.Instantiate(name, position, rotation);
    if (go && !IsListening()) runtime_.Destroy(go);  // game code stopped the layer meanwhile
    if (!IsListening()) return;
    if (!go) return Malformed(from, fmt::format("template '{}' failed to build", name));
    obj = go->GetComponent<NetworkObject>();
    if (!obj || obj->IsSpawned()) {
      runtime_.Destroy(go);
      return Malformed(from, fmt::format("template '{}' is not a network object", name));
    }
  }
  std::vector<NetworkBehaviour*> behaviours = CollectBehaviours(*obj);
  bool matches = behaviours.size() == states.size();
  // A slot sent without fields is a component the server no longer has: left as built.
  for (std::size_t i = 0; matches && i < states.size(); ++i)
    matches = states[i].empty() || behaviours[i]->fields_.size() == states[i].size();
  if (!matches) {
    if (!scene) runtime_.Destroy(&obj->GetGameObject());
    return Malformed(from, fmt::format("'{}' has other networked components here than on the server", name));
  }
  for (std::size_t i = 0; i < states.size(); ++i)
    for (std::size_t k = 0; k < states[i].size(); ++k) {
      if (!states[i][k].present) continue;
      ByteReader fr(states[i][k].bytes);
      if (!behaviours[i]->fields_[k]->ReadFull(fr, false)) Malformed(from, "bad field state in a spawn");
    }
  if (!IsListening()) {
    if (!scene) runtime_.Destroy(&obj->GetGameObject());
    return;
  }

  obj->id_ = id;
  obj->owner_ = owner;
  obj->playerObject_ = flags & kSpawnPlayerObject;
  obj->DontDestroyWithOwner = flags & kSpawnDontDestroyWithOwner;
  obj->destroyWithScene_ = flags & kSpawnDestroyWithScene;
  obj->manager_ = this;
  obj->spawned_ = true;
  obj->observers_.clear();
  obj->behaviours_ = std::move(behaviours);
  for (std::size_t i = 0; i < obj->behaviours_.size(); ++i) {
    obj->behaviours_[i]->object_ = Ref<NetworkObject>(obj);
    obj->behaviours_[i]->index_ = static_cast<std::uint32_t>(i);
  }
  spawned_[id] = Ref<NetworkObject>(obj);
  if (obj->playerObject_) playerObjects_[owner] = Ref<NetworkObject>(obj);
  if (parent && parent != &obj->GetTransform() && !parent->IsChildOf(&obj->GetTransform())) {
    obj->applyingParent_ = true;
    obj->GetTransform().SetParent(parent, true);
    obj->applyingParent_ = false;
  } else if (!parentKnown) {
    Log::Info("network: '{}' arrived under a parent this client does not have; left at the top", name);
  }
  obj->lastParent_ = obj->GetTransform().Parent();
  if (!obj->destroyWithScene_ && !obj->GetTransform().Parent() && !scene)
    runtime_.KeepAcrossLoads(obj->GetGameObject());
  RaiseSpawnHooks(*obj);
}

void NetworkManager::ClientDespawn(ByteReader& in) {
  const std::uint64_t id = in.ReadPackedU64();
  const bool destroy = in.ReadBool();
  if (!in.Finish()) return Malformed(kServerClientId, "bad despawn");
  NetworkObject* obj = GetSpawnedObject(id);
  if (!obj) return Stale();
  // Network objects parented under it that this client still sees stay: detach them first.
  for (NetworkObject* o : SpawnedObjects()) {
    if (o == obj || o->NetworkParent() != obj) continue;
    o->applyingParent_ = true;
    o->GetTransform().SetParent(nullptr, true);
    o->applyingParent_ = false;
    RaiseParentChanged(*o);
  }
  UnspawnLocal(*obj, destroy || !obj->IsSceneObject());
}

void NetworkManager::ClientOwnership(ByteReader& in) {
  const std::uint64_t id = in.ReadPackedU64();
  const ClientId owner = in.ReadPackedU64();
  if (!in.Finish()) return Malformed(kServerClientId, "bad ownership message");
  NetworkObject* obj = GetSpawnedObject(id);
  if (!obj) return Stale();
  const ClientId previous = obj->owner_;
  if (previous == owner) return;
  obj->owner_ = owner;
  const std::vector<NetworkBehaviour*> list = obj->behaviours_;
  for (NetworkBehaviour* beh : list) {
    if (!beh) continue;
    try {
      if (previous == localClientId_) beh->OnLostOwnership();
      if (owner == localClientId_) beh->OnGainedOwnership();
      beh->OnOwnershipChanged(previous, owner);
    } catch (const std::exception& e) {
      Log::Exception(fmt::format("ownership hook of '{}': {}", obj->GetGameObject().Name(), e.what()));
    }
  }
}

void NetworkManager::ClientParent(ByteReader& in) {
  const std::uint64_t id = in.ReadPackedU64();
  bool known = true;
  Transform* parent = ReadParentRef(in, known);
  const bool worldPositionStays = in.ReadBool();
  if (!in.Finish()) return Malformed(kServerClientId, "bad parent message");
  NetworkObject* obj = GetSpawnedObject(id);
  if (!obj) return Stale();
  if (parent && (parent == &obj->GetTransform() || parent->IsChildOf(&obj->GetTransform())))
    return Malformed(kServerClientId, "parent cycle");
  obj->applyingParent_ = true;
  obj->GetTransform().SetParent(parent, parent ? worldPositionStays : true);
  obj->applyingParent_ = false;
  RaiseParentChanged(*obj);
}

// ---- Both sides --------------------------------------------------------------------------------

void NetworkManager::ApplyField(ClientId from, ByteReader& in, bool reset) {
  const std::uint64_t id = in.ReadPackedU64();
  const std::uint64_t behaviour = in.ReadPackedU64();
  const std::uint64_t index = in.ReadPackedU64();
  if (!in.Ok()) return Malformed(from, "bad field address");
  NetworkObject* obj = GetSpawnedObject(id);
  if (!obj || (isServer_ && !CanSee(*obj, from))) return Stale();
  if (behaviour >= obj->behaviours_.size()) return Malformed(from, "behaviour index out of range");
  NetworkBehaviour* beh = obj->behaviours_[behaviour];
  if (!beh) return Stale();
  if (index >= beh->fields_.size()) return Malformed(from, "field index out of range");
  NetworkFieldBase* field = beh->fields_[index];
  const std::span<const std::uint8_t> payload = in.ReadSpan(in.Remaining());
  ByteReader fr(payload);

  if (isServer_) {
    if (field->WritePermission() != NetworkWritePermission::Owner || obj->owner_ != from) {
      Refused(from, fmt::format("write to field {}.{} of '{}'", behaviour, index, obj->GetGameObject().Name()));
      // Put the writer back in step (its write may have raced an ownership change).
      if (field->ReadPermission() == NetworkReadPermission::Everyone || obj->owner_ == from)
        QueueFieldReset(*field, from);
      return;
    }
    Ref<NetworkObject> keep(obj);
    std::function<void()> forward = [&] {
      if (keep) RouteFieldChange(*field, payload, from);
    };
    const auto result = field->ApplyDelta(fr, &forward, true);
    if (result == NetworkFieldBase::ApplyResult::Malformed) {
      Malformed(from, "bad field value");
    } else if (result == NetworkFieldBase::ApplyResult::Refused) {
      RefusedWrite(from, *obj, behaviour, index);
      QueueFieldReset(*field, from);
    }
    return;
  }
  if (reset) {
    if (!field->ReadFull(fr, true)) Malformed(from, "bad field state");
  } else if (field->ApplyDelta(fr, nullptr) == NetworkFieldBase::ApplyResult::Malformed) {
    Malformed(from, "bad field value");
  }
}

void NetworkManager::ApplyRpc(ClientId from, ByteReader& in) {
  const std::uint64_t id = in.ReadPackedU64();
  const std::uint64_t behaviour = in.ReadPackedU64();
  const std::uint64_t index = in.ReadPackedU64();
  if (!in.Ok()) return Malformed(from, "bad call address");
  NetworkObject* obj = GetSpawnedObject(id);
  if (!obj || (isServer_ && !CanSee(*obj, from))) return Stale();
  if (behaviour >= obj->behaviours_.size()) return Malformed(from, "behaviour index out of range");
  NetworkBehaviour* beh = obj->behaviours_[behaviour];
  if (!beh) return Stale();
  if (index >= beh->rpcs_.size()) return Malformed(from, "call index out of range");
  RpcBase* rpc = beh->rpcs_[index];
  if (rpc->GetKind() != (isServer_ ? RpcBase::Kind::Server : RpcBase::Kind::Client))
    return Malformed(from, "call of the wrong direction");
  if (isServer_ && rpc->Options().RequireOwnership && obj->owner_ != from)
    return Refused(from, fmt::format("call {}.{} of '{}' that only its owner may send", behaviour, index,
                                     obj->GetGameObject().Name()));
  if (isServer_) {
    Peer* peer = FindPeer(from);
    if (!peer || !SpendCall(*peer, *rpc, *obj)) return;
  }
  ByteReader args(in.ReadSpan(in.Remaining()));
  if (!rpc->Invoke(args, RpcParams{isServer_ ? from : kServerClientId})) Malformed(from, "bad call parameters");
}

}  // namespace eng
