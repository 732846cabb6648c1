// Where replicated changes and calls go: the server fans them out to the clients that see
// the object (and may read the field); a client sends them to the server.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkObject.h"
#include "engine/net/NetworkVariable.h"
#include "engine/net/Rpc.h"
#include "engine/net/replication/Protocol.h"

namespace eng {

using namespace replication;

namespace {
constexpr ClientId kNoClient = ~ClientId{0};

void WriteAddress(ByteWriter& b, const NetworkObject& obj, std::uint32_t behaviour, std::uint32_t index) {
  b.WritePackedU64(obj.NetworkObjectId());
  b.WritePackedU64(behaviour);
  b.WritePackedU64(index);
}
}  // namespace

void NetworkManager::RouteFieldChange(NetworkFieldBase& field, std::span<const std::uint8_t> payload,
                                      ClientId except) {
  NetworkBehaviour& beh = field.Behaviour();
  NetworkObject* obj = beh.object_.Get();
  if (!obj || !obj->spawned_ || obj->manager_ != this) return;
  ByteWriter& b = Body();
  WriteAddress(b, *obj, beh.index_, field.Index());
  b.WriteBytes(payload);
  const bool coded = field.DeltaCoded();
  if (isServer_) {
    const bool ownerOnly = field.ReadPermission() == NetworkReadPermission::Owner;
    for (ClientId c : obj->observers_)
      if (c != except && (!ownerOnly || c == obj->owner_)) QueueFieldChange(c, b.Data(), coded);
  } else if (isClient_ && connected_) {
    QueueFieldChange(kServerClientId, b.Data(), coded);
  }
}

void NetworkManager::MarkDirty(NetworkFieldBase& field) {
  NetworkBehaviour& beh = field.Behaviour();
  NetworkObject* obj = beh.object_.Get();
  if (!obj || !obj->spawned_) return;
  field.dirty_ = true;
  dirty_.push_back({Ref<NetworkObject>(obj), beh.index_, field.Index()});
}

void NetworkManager::FlushDirtyFields() {
  std::vector<DirtyField> list;
  list.swap(dirty_);
  for (DirtyField& d : list) {
    NetworkObject* obj = d.object.Get();
    if (!obj || !obj->spawned_ || d.behaviour >= obj->behaviours_.size()) continue;
    NetworkBehaviour* beh = obj->behaviours_[d.behaviour];
    if (!beh || d.field >= beh->fields_.size()) continue;
    NetworkFieldBase* f = beh->fields_[d.field];
    if (!f->dirty_) continue;
    f->dirty_ = false;
    fieldScratch_.Clear();
    f->WriteFull(fieldScratch_);
    RouteFieldChange(*f, fieldScratch_.Data(), kNoClient);
  }
}

void NetworkManager::QueueFieldReset(NetworkFieldBase& field, ClientId client) {
  NetworkBehaviour& beh = field.Behaviour();
  NetworkObject* obj = beh.object_.Get();
  if (!obj || !obj->spawned_) return;
  ByteWriter& b = Body();
  WriteAddress(b, *obj, beh.index_, field.Index());
  fieldScratch_.Clear();
  field.WriteFull(fieldScratch_);
  b.WriteBytes(fieldScratch_.Data());
  Queue(client, static_cast<std::uint8_t>(Msg::FieldReset), b.Data());
}

bool NetworkManager::RouteServerRpc(RpcBase& rpc, std::span<const std::uint8_t> args) {
  NetworkObject* obj = rpc.Behaviour().object_.Get();
  if (!obj || !obj->spawned_) return false;
  if (rpc.Options().RequireOwnership && obj->owner_ != localClientId_) {
    Log::Error("network: server call {} on '{}' refused: only its owner (client {}) may send it", rpc.Index(),
               obj->GetGameObject().Name(), obj->owner_);
    return false;
  }
  if (isServer_) return true;  // runs here with the local sender
  if (!connected_) {
    Log::Error("network: server call on '{}' while not connected; dropped", obj->GetGameObject().Name());
    return false;
  }
  ByteWriter& b = Body();
  WriteAddress(b, *obj, rpc.Behaviour().index_, rpc.Index());
  b.WriteBytes(args);
  Queue(kServerClientId, static_cast<std::uint8_t>(Msg::Rpc), b.Data());
  return false;
}

bool NetworkManager::RouteClientRpc(RpcBase& rpc, std::span<const std::uint8_t> args,
                                    std::span<const ClientId> targets, bool all) {
  NetworkObject* obj = rpc.Behaviour().object_.Get();
  if (!obj || !obj->spawned_) return false;
  if (!isServer_) {
    Log::Error("network: client call {} on '{}' refused: only the server sends client calls", rpc.Index(),
               obj->GetGameObject().Name());
    return false;
  }
  ByteWriter& b = Body();
  WriteAddress(b, *obj, rpc.Behaviour().index_, rpc.Index());
  b.WriteBytes(args);
  const auto type = static_cast<std::uint8_t>(Msg::Rpc);
  if (all) {
    for (ClientId c : obj->observers_) Queue(c, type, b.Data());
    return isClient_;
  }
  std::vector<ClientId> list(targets.begin(), targets.end());
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  bool local = false;
  for (ClientId c : list) {
    if (c == localClientId_) {
      local = local || isClient_;
    } else if (CanSee(*obj, c)) {
      Queue(c, type, b.Data());
    } else {
      Log::Info("network: client call {} on '{}' not sent to client {}, which does not see it", rpc.Index(),
                obj->GetGameObject().Name(), c);
    }
  }
  return local;
}

}  // namespace eng
